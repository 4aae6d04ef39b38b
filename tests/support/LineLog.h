#pragma once
// A log sink that hands each line to a function: the tests' stand-in for the window's log.
#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include "base/ActivityLogSink.h"

namespace padex::test {

class LineLog final : public ActivityLogSink {
public:
    explicit LineLog(std::function<void(const QString&)> line) : line_(std::move(line)) {}
    void log(const QString& line) override {
        if (line_) line_(line);
    }

private:
    std::function<void(const QString&)> line_;
};

inline std::shared_ptr<ActivityLogSink> LogTo(std::function<void(const QString&)> line) {
    return std::make_shared<LineLog>(std::move(line));
}

}  // namespace padex::test
