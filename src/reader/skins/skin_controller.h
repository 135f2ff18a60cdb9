// The skin state of one window: the active choice and the user's schemes,
// loaded from the settings file, changed only through `commit` (which saves
// first and adopts the change only when the file holds it), and applied to
// the kit's theme. The Reader owns one and connects `applied` to its view
// refresh.
#pragma once

#include "reader/skins/skins.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace inkleaf::kit {
class Menu;
}

namespace inkleaf::skins {

struct SkinState {
  ThemeChoice choice;
  std::vector<Scheme> schemes;
  // The file exists but could not be read or is invalid; it is left as it is.
  bool unreadable = false;
};

// The pair stored in the settings file; the defaults when there is no
// folder or the file is missing, unreadable or invalid. Never writes.
SkinState load_skin_state();

class SkinController : public QObject {
  Q_OBJECT

 public:
  // Loads the settings and applies the theme. `window` is where menus,
  // notifications and the skin editor appear. A settings file that cannot be
  // read is reported once with a warning notification, after the window's
  // current event has been handled.
  SkinController(QWidget* window, Language language, QObject* parent = nullptr);

  const ThemeChoice& choice() const { return state_.choice; }
  const std::vector<Scheme>& schemes() const { return state_.schemes; }
  Language language() const { return language_; }
  void set_language(Language language) { language_ = language; }
  QWidget* window() const { return window_; }

  // "Choose theme · {label}" for the skin button.
  QString tooltip() const;

  // Applies the current choice to the kit's theme and emits `applied`.
  void reapply();
  // Saves the new pair and, on success, adopts it and re-applies the theme.
  // Returns the failure message, or none.
  std::optional<QString> commit(ThemeChoice choice, std::vector<Scheme> schemes);
  // A choice picked in the theme menu: nothing when it is the active one,
  // else committed; a failure shows as an error notification.
  void choose(const ThemeChoice& picked);

  // Fills the skin button's popup menu.
  void fill_menu(kit::Menu& menu);
  // Opens the skin editor dialog in the window.
  void open_editor();

 signals:
  // The theme was applied again; views that cache drawn content refresh.
  void applied();

 private:
  QPointer<QWidget> window_;
  Language language_;
  SkinState state_;
};

}  // namespace inkleaf::skins
