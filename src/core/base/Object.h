#pragma once

namespace tavelo {

// Root of the objects that can own an effects chain or be named as an owner.
class TObject {
public:
    virtual ~TObject() = default;
};

}  // namespace tavelo
