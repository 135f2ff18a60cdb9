// The kit's popup / drop-down menu: entries with a check column, an icon or
// a colour swatch and a label cut with "…" when the menu is at its maximum
// width; separators; a width range and an optional height cap with
// scrolling entries.
#pragma once

#include <QColor>
#include <QMenu>

#include <functional>

namespace inkleaf::kit {

class Menu : public QMenu {
  Q_OBJECT

 public:
  explicit Menu(QWidget* parent = nullptr);

  // An entry with an optional icon (kit icon name) and a check mark when
  // `checked`. `onPick` runs when the entry is picked; the menu closes.
  QAction* addEntry(const QString& label, const QString& iconName = QString(), bool checked = false,
                    std::function<void()> onPick = {});
  // An entry showing a 24x16 chip of a page colour with a stripe of the
  // highlight colour at its left edge.
  QAction* addSwatchEntry(const QString& label, const QColor& page, const QColor& highlight,
                          bool checked = false, std::function<void()> onPick = {});
  // Replaces the icon of an entry made by addEntry; swatch entries and
  // actions of other kinds are left as they are.
  static void setEntryIcon(QAction* entry, const QString& iconName);

  void setWidthRange(int minWidth, int maxWidth);
  // Caps the menu's height; entries beyond it scroll. 0 removes the cap.
  void setMaxVisibleHeight(int px);

  // Shows the menu so that its `corner` meets the same corner of `anchor`
  // (top corners hang below the anchor, bottom corners sit above it).
  void popupAt(QWidget* anchor, Qt::Corner corner);
  // The position popupAt uses, for a menu of `menuSize`.
  static QPoint anchoredPosition(const QRect& anchorGlobal, const QSize& menuSize, Qt::Corner corner);

  // The row widget of an entry (for tests and custom look-ups).
  static QWidget* entryRow(QAction* entry);

 private:
  QAction* addRow(const QString& label, bool checked, std::function<void()> onPick);
};

// The chip drawn for swatch entries.
QPixmap swatchPixmap(const QColor& page, const QColor& highlight, qreal dpr = 1.0);

}  // namespace inkleaf::kit
