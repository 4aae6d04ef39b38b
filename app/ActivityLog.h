#pragma once
// The activity log behind Memo1. A line reaches the model at once and in order; the memo
// shows new lines in batches (one repaint per batch, not per line), so appending costs the
// same whether the log holds a thousand lines or a million. The model and the memo keep the
// most recent kMaxLines lines; older ones fall off the top (the memo in chunks, below).
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QPlainTextEdit;

namespace padex::app {

class ActivityLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100'000;
    // The memo drops its oldest lines in chunks of this many: one removal per chunk costs far
    // less than the memo's own line-by-line trimming, so appending stays as cheap when the
    // memo is full as when it is nearly empty. It shows kMaxLines to kMaxLines + kTrimChunk
    // lines.
    static constexpr int kTrimChunk = 10'000;
    static constexpr int kBatchMs = 40;

    explicit ActivityLog(QPlainTextEdit* view, QObject* parent = nullptr);

    // GUI thread only.
    void append(const QString& line);
    void clear();
    // Shows what is pending now instead of at the next batch.
    void flush();

    const std::deque<QString>& lines() const { return lines_; }
    // Every line ever appended, including those that fell off or were cleared.
    qint64 totalAppended() const { return total_; }

    // Called with every line as it is appended (the demo build's mirror file).
    void setMirror(std::function<void(const QString&)> mirror) { mirror_ = std::move(mirror); }

private:
    QPlainTextEdit* view_;
    std::deque<QString> lines_;
    QStringList pending_;
    QTimer timer_;
    qint64 total_ = 0;
    std::function<void(const QString&)> mirror_;
};

}  // namespace padex::app
