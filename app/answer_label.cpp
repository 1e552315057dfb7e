#include "answer_label.h"

#include <QMouseEvent>

AnswerLabel::AnswerLabel(QWidget* parent) : QLabel(parent) {}

void AnswerLabel::setAnswer(const QString& text) {
    setText(text);
    UpdateTip();
}

bool AnswerLabel::cut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

void AnswerLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A click that selects text is a drag: only a plain click asks for room.
    if (event->button() == Qt::LeftButton && cut() && !hasSelectedText()) emit clickedWhileCut();
}

void AnswerLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateTip();
}

void AnswerLabel::UpdateTip() { setToolTip(cut() ? text() : QString()); }
