// A one-line status label that ends in "…" where it is too narrow, and shows its whole text as
// its tooltip then (unless it has a tooltip of its own).
#pragma once

#include <QLabel>

class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent) : QLabel(parent) {}
    bool cut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
