#include "app/ActivityLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace padex::app {

ActivityLog::ActivityLog(QPlainTextEdit* view, QObject* parent) : QObject(parent), view_(view) {
    timer_.setSingleShot(true);
    timer_.setInterval(kBatchMs);
    connect(&timer_, &QTimer::timeout, this, &ActivityLog::flush);
}

void ActivityLog::append(const QString& line) {
    ++total_;
    lines_.push_back(line);
    if (lines_.size() > size_t(kMaxLines)) lines_.pop_front();
    pending_.push_back(line);
    // Lines that would fall off the memo within this batch are never drawn.
    if (pending_.size() > kMaxLines) pending_.removeFirst();
    if (mirror_) mirror_(line);
    if (!timer_.isActive()) timer_.start();
}

void ActivityLog::clear() {
    lines_.clear();
    pending_.clear();
    timer_.stop();
    view_->clear();
}

void ActivityLog::flush() {
    timer_.stop();
    if (pending_.isEmpty()) return;
    QScrollBar* bar = view_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    view_->appendPlainText(pending_.join(QLatin1Char('\n')));
    pending_.clear();
    QTextDocument* doc = view_->document();
    if (doc->blockCount() > kMaxLines + kTrimChunk) {
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::Start);
        const QTextBlock keepFrom = doc->findBlockByNumber(doc->blockCount() - kMaxLines);
        cursor.setPosition(keepFrom.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (atEnd) bar->setValue(bar->maximum());
}

}  // namespace padex::app
