#include "app/ActivityLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/ShownText.h"

namespace padex::app {

ActivityLog::ActivityLog(QPlainTextEdit* view, QObject* parent) : QObject(parent), view_(view) {
    // The log is the record of what happened: Ctrl+Z must not take lines out of it.
    view_->setUndoRedoEnabled(false);
    timer_.setSingleShot(true);
    timer_.setInterval(kBatchMs);
    connect(&timer_, &QTimer::timeout, this, &ActivityLog::flush);
    // What a flood allocated and the log has since let go stays with the allocator, which
    // hands back only the top of its heaps by itself; the process would stay at its peak.
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
}

void ActivityLog::append(const QString& line) {
    ++total_;
    // A line built by appending can hold up to twice its size; kept for long, it is kept at
    // its size.
    if (line.capacity() - line.size() > 16)
        lines_.emplace_back(line.constData(), line.size());
    else
        lines_.push_back(line);
    chars_ += line.size();
    while (lines_.size() > size_t(kMaxLines) || (chars_ > kMaxChars && lines_.size() > 1)) {
        chars_ -= lines_.front().size();
        lines_.pop_front();
        dropped_ = true;
    }
    const QString shown = ShownLine(lines_.back());
    pending_.push_back(shown);
    pendingChars_ += shown.size() + 1;
    // Lines that would fall off the memo within this batch are never drawn.
    while (pending_.size() > size_t(kMaxLines) || pendingChars_ > kMaxMemoChars) {
        pendingChars_ -= pending_.front().size() + 1;
        pending_.pop_front();
    }
    if (mirror_) mirror_(line);
    if (!timer_.isActive()) timer_.start();
}

void ActivityLog::clear() {
    lines_.clear();
    chars_ = 0;
    pending_.clear();
    pendingChars_ = 0;
    timer_.stop();
    view_->clear();
    settle_.start();
}

void ActivityLog::flush() {
    timer_.stop();
    if (pending_.empty()) return;
    QString text;
    text.reserve(pendingChars_);
    for (const QString& l : pending_) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += l;
    }
    pending_.clear();
    pendingChars_ = 0;
    QScrollBar* bar = view_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    view_->appendPlainText(text);
    if (trimMemo() || dropped_) settle_.start();
    dropped_ = false;
    if (atEnd) bar->setValue(bar->maximum());
}

bool ActivityLog::trimMemo() {
    QTextDocument* doc = view_->document();
    const int extraLines = doc->blockCount() - kMaxLines;
    const int extraChars = doc->characterCount() - int(kMaxMemoChars);
    if (extraLines <= kTrimChunk && extraChars <= kTrimChars) return false;
    // Everything before the first block to keep: the later of the blocks that the two bounds
    // leave.
    int keepFrom = 0;
    if (extraLines > 0) keepFrom = doc->findBlockByNumber(extraLines).position();
    if (extraChars > 0) {
        QTextBlock b = doc->findBlock(extraChars);
        if (b.position() < extraChars && b.next().isValid()) b = b.next();
        keepFrom = std::max(keepFrom, b.position());
    }
    if (keepFrom <= 0) return false;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.setPosition(keepFrom, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return true;
}

}  // namespace padex::app
