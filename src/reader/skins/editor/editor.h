// The skin editor: a dialog in which the user makes a colour scheme from four
// colours, changes the active saved scheme, or deletes it. Every change goes
// through SkinController::commit; the dialog stays open with the message when
// it is refused.
#pragma once

#include "reader/skins/skins.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QFrame;

namespace inkleaf::kit {
class Button;
class ColorPicker;
class TextInput;
}  // namespace inkleaf::kit

namespace inkleaf::skins {

class SkinController;

// The name equals the choice's label in Chinese or English (ASCII letters
// compared without case). `kind` is FollowSystem, Light or Dark.
bool matches_mode_label(std::string_view name, ThemeChoice::Kind kind);
// The name equals a built-in skin's Chinese or English name.
bool matches_builtin_name(std::string_view name);
// A picker's colour as 0xRRGGBB; with `preview`, the colour under the
// pointer while its palette is open. No colour gives 0.
std::uint32_t picker_colour(const kit::ColorPicker& picker, bool preview);

// Validates and commits: deletes the active scheme when `confirm_delete`,
// otherwise adds or replaces the scheme `name` (already trimmed). Returns the
// refusal or failure message, or none.
std::optional<QString> save_scheme(SkinController& controller, std::string name,
                                   const std::optional<std::string>& editing_name, bool confirm_delete,
                                   Language language, const Colors& colors);

// The status text of the editor for the given colours.
QString status_line(const std::optional<QString>& message, bool confirm_delete,
                    const std::optional<std::string>& editing_name, Language language, const Colors& colors);

class Editor : public QWidget {
  Q_OBJECT

 public:
  Editor(SkinController* controller, QWidget* window, QWidget* parent = nullptr);

  void submit();
  void arm_delete();
  void cancel();
  // Syncs the widgets with the state and the pickers' current colours.
  void render();

  const std::optional<std::string>& editing_name() const { return editing_name_; }
  bool confirm_delete() const { return confirm_delete_; }
  const std::optional<QString>& message() const { return message_; }
  kit::TextInput* name_input() const { return name_input_; }
  kit::ColorPicker* picker(int index) const { return pickers_[index]; }
  QLabel* status_label() const { return status_; }

 private:
  Colors current_colors(bool preview) const;
  void close_dialog();

  std::optional<std::string> editing_name_;
  QPointer<SkinController> controller_;
  QPointer<QWidget> window_;
  kit::TextInput* name_input_ = nullptr;
  std::array<kit::ColorPicker*, 4> pickers_{};
  std::optional<QString> message_;
  Language language_ = Language::English;
  bool confirm_delete_ = false;

  // View parts.
  QFrame* preview_ = nullptr;
  QFrame* outline_pane_ = nullptr;
  QFrame* selected_row_ = nullptr;
  QFrame* selected_bar_ = nullptr;
  QFrame* page_pane_ = nullptr;
  QLabel* status_ = nullptr;
  kit::Button* delete_button_ = nullptr;
  kit::Button* save_button_ = nullptr;
};

// Opens the skin editor as a modal dialog in `window`.
void open_theme_editor(SkinController* controller, QWidget* window);

}  // namespace inkleaf::skins
