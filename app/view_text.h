// Small helpers the index view's files share for putting UTF-8 texts on Qt controls.
#pragma once

#include <string_view>

#include <QLabel>
#include <QString>

inline QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A status line's text is also what assistive technology reads for it.
inline void ShowText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
}
