// Turning a skin choice into the kit's theme: the mode, then the colours the
// choice overrides on top of the kit's base theme of that mode.
#pragma once

#include "reader/skins/skins.h"

#include "widgets/theme/theme.h"

#include <QColor>
#include <QHash>
#include <QString>

namespace inkleaf::skins {

// Dark or light mode for a choice; `window_dark` decides Follow system.
kit::ThemeMode theme_mode(const ThemeChoice& choice, const std::vector<Scheme>& schemes, bool window_dark);
// The colours (theme keys and code-editor keys) a choice writes over the
// base theme of `mode`.
QHash<QString, QColor> theme_overrides(const ThemeChoice& choice, const std::vector<Scheme>& schemes,
                                       kit::ThemeMode mode);
// The colours a user scheme's four colours expand into.
QHash<QString, QColor> expand_scheme_colors(const Colors& colors);
// Writes the expansion of `colors` into `theme` (one batch).
void expand_scheme_colors(const Colors& colors, kit::Theme& theme);

// Sets the mode (rebuilding every colour from that mode's base) and the
// choice's overrides on the process-wide theme, as one change.
void apply_theme(const ThemeChoice& choice, const std::vector<Scheme>& schemes, bool window_dark);

}  // namespace inkleaf::skins
