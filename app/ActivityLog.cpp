#include "app/ActivityLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
    sink_.setWake([this] { wake(); });
}

void ActivityLog::wake() {
    if (QThread::currentThread() == thread()) {
        if (!timer_.isActive()) timer_.start();
        return;
    }
    // Once per batch: the sink calls again only after the next flush took the lines. The
    // call is dropped with this object, so a late appender never reaches a log gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!timer_.isActive()) timer_.start();
        },
        Qt::QueuedConnection);
}

void ActivityLog::clear() {
    sink_.clear();
    (void)sink_.takePending();
    timer_.stop();
    view_->clear();
    settle_.start();
}

void ActivityLog::flush() {
    timer_.stop();
    LogSink::Pending pending = sink_.takePending();
    if (pending.shown.empty()) return;
    // Under a flood the memo shows the newest lines of each batch; every line stays in the
    // log (and the mirror). Laying out more than this in one turn keeps the window from
    // answering in time.
    while (pending.shown.size() > size_t(kMaxBatchLines)) {
        pending.chars -= pending.shown.front().size() + 1;
        pending.shown.pop_front();
    }
    QString text;
    text.reserve(pending.chars);
    for (const QString& l : pending.shown) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += l;
    }
    pending.shown.clear();
    QScrollBar* bar = view_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    view_->appendPlainText(text);
    if (trimMemo() || pending.dropped) settle_.start();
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
