#include "app/GbkByteLimit.h"

#include <QLineEdit>

#include "base/Gbk.h"

namespace padex::app {

GbkByteLimit::GbkByteLimit(QLineEdit* edit) : QValidator(edit), edit_(edit) {}

QValidator::State GbkByteLimit::validate(QString& input, int&) const {
    // The limit is read at each edit: a double click on the page's label raises it.
    return QStringToGbk(input).size() <= size_t(edit_->maxLength()) ? Acceptable : Invalid;
}

}  // namespace padex::app
