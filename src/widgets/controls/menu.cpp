#include "widgets/controls/menu.h"

#include "widgets/icons/icons.h"
#include "widgets/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace inkleaf::kit {

Menu::Menu(QWidget* parent) : QMenu(parent) {
  setProperty("kit", "menu");
  // Rounded corners need a translucent, frameless popup.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setSeparatorsCollapsible(true);
}

QAction* Menu::addEntry(const QString& label, const QString& iconName, bool checked,
                        std::function<void()> onPick) {
  QAction* a = addAction(label);
  a->setCheckable(true);
  a->setChecked(checked);
  if (!iconName.isEmpty()) a->setIcon(kit::icon(iconName, QStringLiteral("popover.foreground")));
  if (onPick) connect(a, &QAction::triggered, this, [onPick] { onPick(); });
  return a;
}

QAction* Menu::addSwatchEntry(const QString& label, const QColor& page, const QColor& highlight,
                              bool checked, std::function<void()> onPick) {
  QAction* a = addEntry(label, QString(), checked, std::move(onPick));
  QIcon ic;
  ic.addPixmap(swatchPixmap(page, highlight, 16, 1.0));
  ic.addPixmap(swatchPixmap(page, highlight, 16, 2.0));
  a->setIcon(ic);
  return a;
}

void Menu::setEntryIcon(QAction* entry, const QString& iconName) {
  if (!entry) return;
  entry->setIcon(kit::icon(iconName, QStringLiteral("popover.foreground")));
}

void Menu::setWidthRange(int minWidth, int maxWidth) {
  setMinimumWidth(minWidth);
  setMaximumWidth(maxWidth);
}

void Menu::setMaxVisibleHeight(int px) {
  setMaximumHeight(px > 0 ? px : QWIDGETSIZE_MAX);
  setProperty("scrollable", px > 0);
}

QPoint Menu::anchoredPosition(const QRect& a, const QSize& m, Qt::Corner corner) {
  switch (corner) {
    case Qt::TopLeftCorner: return QPoint(a.left(), a.bottom() + 4);
    case Qt::TopRightCorner: return QPoint(a.right() + 1 - m.width(), a.bottom() + 4);
    case Qt::BottomLeftCorner: return QPoint(a.left(), a.top() - 4 - m.height());
    case Qt::BottomRightCorner: return QPoint(a.right() + 1 - m.width(), a.top() - 4 - m.height());
  }
  return a.bottomLeft();
}

void Menu::popupAt(QWidget* anchor, Qt::Corner corner) {
  ensurePolished();
  const QSize size = sizeHint().boundedTo(maximumSize()).expandedTo(minimumSize());
  QRect a = anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect();
  popup(anchoredPosition(a, size, corner));
}

QPixmap swatchPixmap(const QColor& page, const QColor& highlight, int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF r(0.5, 0.5, size - 1, size - 1);
  QColor border = blend(page, themeColor(QStringLiteral("foreground")), 0.25);
  p.setPen(QPen(border, 1));
  p.setBrush(page);
  p.drawRoundedRect(r, 3.5, 3.5);
  p.setPen(Qt::NoPen);
  p.setBrush(highlight);
  const double d = size * 0.44;
  p.drawEllipse(QRectF((size - d) / 2, (size - d) / 2, d, d));
  return pm;
}

}  // namespace inkleaf::kit
