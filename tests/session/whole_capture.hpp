#pragma once
// The runner's examination with every chunk seen at once: a new examiner is
// given, at each look, everything captured so far in as few pieces as the
// decisions that change the capture allow (a pager prompt cut off, a
// question answered). Whatever the chunking, the incremental examiner must
// decide as this one does.

#include <string>
#include <string_view>
#include <vector>

#include "session/examiner.hpp"

namespace tv::session {

class WholeCapture {
 public:
  WholeCapture(std::string command, std::string prompt, bool answer)
      : command_(std::move(command)), prompt_(std::move(prompt)), answer_(answer) {}
  void append(std::string_view raw) { pending_ += raw; }
  Examination examine() {
    CaptureExaminer ex = replay();
    ex.append(pending_);
    Examination e = ex.examine();
    text_ = ex.text();
    result_ = ex.result();
    if (e.kind == Examination::Kind::pager) {
      steps_.push_back({std::move(pending_), false});
      pending_.clear();
    }
    return e;
  }
  void answered() {
    steps_.push_back({std::move(pending_), true});
    pending_.clear();
    text_ = replay().text();
  }
  std::string text() const { return text_; }
  // The output, for a look that ended at a prompt.
  std::string result() const { return result_; }

 private:
  struct Step {
    std::string raw;
    bool answered;  // else a pager prompt was cut off
  };
  CaptureExaminer replay() const {
    CaptureExaminer ex(command_, prompt_, answer_);
    for (const auto& step : steps_) {
      ex.append(step.raw);
      ex.examine();
      if (step.answered) ex.answered();
    }
    return ex;
  }

  std::string command_, prompt_;
  bool answer_;
  std::vector<Step> steps_;
  std::string pending_;
  std::string text_, result_;
};

}  // namespace tv::session
