#pragma once
// The activity log behind Memo1: the log sink every thread appends to, and the memo that
// shows it. A line reaches the sink at once and in order, from any thread; the memo shows
// new lines in batches (one repaint per batch, not per line), so appending costs the same
// whether the log holds a thousand lines or a million, and a worker never waits for the
// window to log.
//
// The memo is bounded by lines and characters like the sink; it shows each line cut to
// kMaxShownChars (ShownText.h) and keeps no undo history, which would hold every appended
// and every trimmed line again.
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/LogSink.h"

class QPlainTextEdit;

namespace padex::app {

class ActivityLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = LogSink::kMaxLines;
    static constexpr qsizetype kMaxChars = LogSink::kMaxChars;
    // Characters the memo shows, counted as shown: 6 MB of text, some 50,000 lines of a
    // board's trace or 1,500 of a flood of 2 KB datagrams. (A document of 4 Mi characters
    // was seen to hold several times the memory of one of 2 Mi.)
    static constexpr qsizetype kMaxMemoChars = LogSink::kMaxPendingChars;
    // The memo drops its oldest lines in chunks of this many lines or characters: one
    // removal per chunk costs far less than the memo's own line-by-line trimming, so
    // appending stays as cheap when the memo is full as when it is nearly empty. It shows up
    // to kMaxLines + kTrimChunk lines and kMaxMemoChars + kTrimChars characters.
    static constexpr int kTrimChunk = 10'000;
    static constexpr qsizetype kTrimChars = kMaxMemoChars / 8;
    static constexpr int kBatchMs = 40;
    // Lines the memo takes in one batch at most: 50,000 a second.
    static constexpr int kMaxBatchLines = 2000;
    // This long after the last batch that made the memo or the model drop lines, the memory
    // the flood took is handed back to the system.
    static constexpr int kSettleMs = 2000;

    // Lives on the GUI thread, as view does.
    explicit ActivityLog(QPlainTextEdit* view, QObject* parent = nullptr);

    // Any thread: the line is in the log when this returns; the memo shows it with the
    // next batch.
    void append(const QString& line) { sink_.append(line); }
    LogSink& sink() { return sink_; }

    // GUI thread.
    void clear();
    // Shows what is pending now instead of at the next batch.
    void flush();

    // Any thread.
    std::deque<QString> lines() const { return sink_.lines(); }
    // Characters of the lines the model holds.
    qsizetype chars() const { return sink_.chars(); }
    // Every line ever appended, including those that fell off or were cleared.
    qint64 totalAppended() const { return sink_.totalAppended(); }

    // Called with every line, whole, in the log's order (the demo build's mirror file); set
    // before any other thread logs.
    void setMirror(std::function<void(const QString&)> mirror) {
        sink_.setMirror(std::move(mirror));
    }

private:
    void wake();
    bool trimMemo();

    QPlainTextEdit* view_;
    LogSink sink_;
    QTimer timer_;
    QTimer settle_;
};

}  // namespace padex::app
