// The placeholder shown where a display formula or a diagram cannot be
// drawn: a bordered box with a one-line message and the failed source.
#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace inkleaf::plugins {

class FailureBox : public QWidget {
  Q_OBJECT
 public:
  // Colours come from the kit theme when the box is built.
  FailureBox(const QString& first_line, const QString& source, QWidget* parent = nullptr);

  QString first_line() const;
  QString source() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QLabel* message_;
  QLabel* source_;
  QColor border_, fill_;
};

// message alone for an empty detail, else message + "：" (U+FF1A) + detail.
QString failure_first_line(const QString& message, const QString& detail);
// The box (object name "render-failure").
FailureBox* failure_box(const QString& message, const QString& detail, const std::string& source,
                        QWidget* parent = nullptr);

}  // namespace inkleaf::plugins
