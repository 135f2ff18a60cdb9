// Kit buttons: small icon/label buttons identified by an element id (the
// widget's objectName), with an optional tooltip, and optionally opening a
// drop-down menu that is built afresh each time it opens.
#pragma once

#include <QPointer>
#include <QToolButton>

#include "widgets/controls/menu.h"

#include <functional>

namespace inkleaf::kit {


enum class ButtonSize { XSmall, Small, Medium };
enum class ButtonVariant { Ghost, Outline, Primary, Danger };

class Button : public QToolButton {
  Q_OBJECT

 public:
  explicit Button(const QString& id, QWidget* parent = nullptr);

  QString id() const { return objectName(); }

  // Each setter returns the button so views can chain them.
  Button& setIconName(const QString& name);  // empty: no icon
  Button& setLabel(const QString& label);    // shown beside the icon
  Button& setTip(const QString& tooltip);
  Button& setSize(ButtonSize size);
  Button& setVariant(ButtonVariant variant);
  // Replaces the click handler (one slot, as a view wires it).
  Button& onClick(std::function<void()> handler);

  // Turns the button into a drop-down menu button. `corner` is the corner of
  // the menu that is pinned to the same corner of the button (bottom edge for
  // top corners). The builder fills an empty menu each time it opens; the
  // menu's objectName is "dropdown-menu:" + id.
  Button& setDropdownMenu(Qt::Corner corner, std::function<void(Menu&)> builder);
  // Opens the drop-down menu (as a click does); returns it, or null.
  Menu* openDropdown();
  Menu* currentDropdown() const { return dropdown_; }

  QString iconName() const { return iconName_; }
  QString label() const { return label_; }
  ButtonSize size() const { return size_; }
  ButtonVariant variant() const { return variant_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The focus ring shows only for focus that came from the keyboard.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void updateLook();
  void updateAccessibleName();

  QString iconName_;
  QString label_;
  ButtonSize size_ = ButtonSize::Small;
  ButtonVariant variant_ = ButtonVariant::Ghost;
  std::function<void()> handler_;
  Qt::Corner corner_ = Qt::TopLeftCorner;
  std::function<void(Menu&)> menuBuilder_;
  QPointer<Menu> dropdown_;
};

// Pixel metrics of the button sizes (height, icon size).
int buttonHeight(ButtonSize size);
int buttonIconSize(ButtonSize size);

}  // namespace inkleaf::kit
