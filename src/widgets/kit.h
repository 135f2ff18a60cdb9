// One call that readies the component kit for an application: its
// resources, the process-wide theme applied to every widget (style, palette
// and style sheet) and the interface font.
#pragma once

class QApplication;

namespace inkleaf::kit {

// Safe to call more than once.
void initKit(QApplication& app);

}  // namespace inkleaf::kit
