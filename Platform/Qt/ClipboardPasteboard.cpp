#include "Platform/Qt/ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace morvala::ui {

std::optional<std::string> ClipboardPasteboard::firstText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    // Rich text comes as its plain text; the typing engine counts and walks its UTF-16 units.
    return data->text().toStdString();
}

}  // namespace morvala::ui
