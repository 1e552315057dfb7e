// The answer line: where it is too narrow for the answer, the whole answer is its tooltip, and a
// click asks for the room to read it.
#pragma once

#include <QLabel>

class AnswerLabel : public QLabel {
    Q_OBJECT
public:
    explicit AnswerLabel(QWidget* parent);
    void setAnswer(const QString& text);
    bool cut() const;  // the answer is wider than the line

signals:
    void clickedWhileCut();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateTip();
};
