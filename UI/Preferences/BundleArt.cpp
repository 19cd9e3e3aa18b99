/*
 * Turns named bundle resources into Qt objects. An icon comes from the SVG, else from the PNG; a
 * text view gets HTML made from RTF. When there is nothing to load, the name is logged and the
 * caller still gets an icon or a view, only an empty one.
 */
#include "UI/Preferences/BundleArt.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTextBrowser>

#include "Foundation/Log.h"
#include "Platform/Bundle.h"
#include "UI/Preferences/RichTextReader.h"

namespace morvala::ui {

QIcon bundleIcon(const Bundle& bundle, const char* name) {
    if (auto svg = bundle.contentsOfResource(name, "svg")) {
        QSvgRenderer renderer(QByteArray::fromStdString(*svg));
        if (renderer.isValid()) {
            // Twice the picture's own size, so that it stays sharp when shown larger.
            QPixmap pixmap(renderer.defaultSize() * 2);
            // A new pixmap's pixels are undefined, so they are cleared before the picture is drawn
            // over them.
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            return QIcon(pixmap);
        }
    }
    // Reached also when the SVG exists but is invalid, not only when it is missing.
    if (auto png = bundle.contentsOfResource(name, "png")) {
        QPixmap pixmap;
        if (pixmap.loadFromData(QByteArray::fromStdString(*png))) return QIcon(pixmap);
    }
    Log::info("No picture named %s in the bundle", name);
    return {};
}

QTextBrowser* makeHelpTextView(const Bundle& bundle, const char* name, QWidget* parent) {
    auto* view = new QTextBrowser(parent);
    view->setReadOnly(true);
    view->setOpenExternalLinks(true);
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (auto rtf = bundle.contentsOfResource(name, "rtf")) view->setHtml(QString::fromStdString(htmlFromRtf(*rtf)));
    else Log::info("No text named %s in the bundle", name);
    return view;
}

}  // namespace morvala::ui
