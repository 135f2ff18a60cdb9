#include "widgets/kit.h"

#include "widgets/icons/icons.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QFont>

namespace inkleaf::kit {

namespace {
bool g_chinese = false;
}

void setKitChinese(bool chinese) { g_chinese = chinese; }
bool kitChinese() { return g_chinese; }
const char* kitText(const char* en, const char* zh) { return g_chinese ? zh : en; }

void initKit(QApplication& app) {
  initResources();
  // Read the platform's appearance before the kit's palette replaces it.
  SystemAppearance::instance();
  QFont f = app.font();
  if (f.pixelSize() <= 0 && f.pointSizeF() > 0) {
    // The kit's sizes are in pixels; the base text size is 14 px.
    f.setPixelSize(14);
    app.setFont(f);
  }
  Theme::global().applyToApplication(&app);
  Theme::global().syncSystemFont();
}

}  // namespace inkleaf::kit
