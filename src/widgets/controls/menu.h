// The kit's popup / drop-down menu: a QMenu with icon entries, check marks,
// colour-swatch entries, a width range and an optional height cap with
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
  // `checked`. `onPick` runs when the entry is picked.
  QAction* addEntry(const QString& label, const QString& iconName = QString(), bool checked = false,
                    std::function<void()> onPick = {});
  // An entry showing a small swatch of a page colour with a highlight dot.
  QAction* addSwatchEntry(const QString& label, const QColor& page, const QColor& highlight,
                          bool checked = false, std::function<void()> onPick = {});
  // Replaces the icon of an entry made by addEntry/addSwatchEntry.
  static void setEntryIcon(QAction* entry, const QString& iconName);

  void setWidthRange(int minWidth, int maxWidth);
  // Caps the menu's height; entries beyond it scroll. 0 removes the cap.
  void setMaxVisibleHeight(int px);

  // Shows the menu so that its `corner` meets the same corner of `anchor`
  // (top corners hang below the anchor, bottom corners sit above it).
  void popupAt(QWidget* anchor, Qt::Corner corner);
  // The position popupAt uses, for a menu of `menuSize`.
  static QPoint anchoredPosition(const QRect& anchorGlobal, const QSize& menuSize, Qt::Corner corner);
};

// The swatch drawn for swatch entries (page colour square, highlight dot).
QPixmap swatchPixmap(const QColor& page, const QColor& highlight, int size, qreal dpr = 1.0);

}  // namespace inkleaf::kit
