#pragma once

#include <QIcon>
#include <QString>

class QTextBrowser;

namespace morvala {
class Bundle;
}

namespace morvala::ui {

// A picture of the bundle's resources by name ("ThemeDark" for ThemeDark.svg, then .png); an
// empty icon when there is none.
QIcon bundleIcon(const Bundle& bundle, const char* name);

// A read-only text view showing the bundle's RTF resource formatted, its links opened by the
// desktop's browser; empty when the resource is missing.
QTextBrowser* makeHelpTextView(const Bundle& bundle, const char* name, QWidget* parent);

}  // namespace morvala::ui
