#pragma once

namespace tavelo {

// Sets the SkipChanges flag for the life of a handler and clears it again on
// every way out, errors included.
class TSkipGuard {
public:
    explicit TSkipGuard(bool& flag) : fFlag(flag), fPrevious(flag) { fFlag = true; }
    ~TSkipGuard() { fFlag = fPrevious; }
    TSkipGuard(const TSkipGuard&) = delete;
    TSkipGuard& operator=(const TSkipGuard&) = delete;

private:
    bool& fFlag;
    bool fPrevious;
};

}  // namespace tavelo
