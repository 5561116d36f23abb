#pragma once

namespace tavelo {

// Sets a flag (SkipChanges and the like) for the life of a scope and gives it
// back its earlier value on every way out, errors included.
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
