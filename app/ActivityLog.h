#pragma once
// The activity log behind Memo1. A line reaches the model at once and in order; the memo
// shows new lines in batches (one repaint per batch, not per line), so appending costs the
// same whether the log holds a thousand lines or a million.
//
// Both are bounded by lines and by characters, so that no flood (a sender on the UDP port,
// a board that never stops replying, a script printing in a loop) can grow the process
// without end; older lines fall off the top. The model keeps every line whole, the newest
// one whatever its length; the memo shows each line cut to kMaxShownChars (ShownText.h) and
// keeps no undo history, which would hold every appended and every trimmed line again.
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

class QPlainTextEdit;

namespace padex::app {

class ActivityLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100'000;
    // Characters (UTF-16 units) the model keeps: 32 MB of text, room for a script's line of
    // ten million characters beside the lines before it.
    static constexpr qsizetype kMaxChars = qsizetype(16) << 20;
    // Characters the memo shows, counted as shown: 6 MB of text, some 50,000 lines of a
    // board's trace or 1,500 of a flood of 2 KB datagrams. (A document of 4 Mi characters
    // was seen to hold several times the memory of one of 2 Mi.)
    static constexpr qsizetype kMaxMemoChars = qsizetype(3) << 20;
    // The memo drops its oldest lines in chunks of this many lines or characters: one
    // removal per chunk costs far less than the memo's own line-by-line trimming, so
    // appending stays as cheap when the memo is full as when it is nearly empty. It shows up
    // to kMaxLines + kTrimChunk lines and kMaxMemoChars + kTrimChars characters.
    static constexpr int kTrimChunk = 10'000;
    static constexpr qsizetype kTrimChars = kMaxMemoChars / 8;
    static constexpr int kBatchMs = 40;
    // This long after the last batch that made the memo or the model drop lines, the memory
    // the flood took is handed back to the system.
    static constexpr int kSettleMs = 2000;

    explicit ActivityLog(QPlainTextEdit* view, QObject* parent = nullptr);

    // GUI thread only.
    void append(const QString& line);
    void clear();
    // Shows what is pending now instead of at the next batch.
    void flush();

    const std::deque<QString>& lines() const { return lines_; }
    // Characters of the lines the model holds.
    qsizetype chars() const { return chars_; }
    // Every line ever appended, including those that fell off or were cleared.
    qint64 totalAppended() const { return total_; }

    // Called with every line, whole, as it is appended (the demo build's mirror file).
    void setMirror(std::function<void(const QString&)> mirror) { mirror_ = std::move(mirror); }

private:
    bool trimMemo();

    QPlainTextEdit* view_;
    std::deque<QString> lines_;
    qsizetype chars_ = 0;
    std::deque<QString> pending_;  // as shown
    qsizetype pendingChars_ = 0;
    QTimer timer_;
    QTimer settle_;
    bool dropped_ = false;  // lines fell off since the last flush
    qint64 total_ = 0;
    std::function<void(const QString&)> mirror_;
};

}  // namespace padex::app
