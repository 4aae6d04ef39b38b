#pragma once
// Holds a line edit to its maxLength counted in GBK bytes rather than characters: the string
// page sends one usage per byte, so 11 Chinese characters would be 22 keys. An edit that
// would pass the limit is refused, and the text stays as it was.
#include <QValidator>

class QLineEdit;

namespace padex::app {

class GbkByteLimit : public QValidator {
public:
    explicit GbkByteLimit(QLineEdit* edit);
    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* edit_;
};

}  // namespace padex::app
