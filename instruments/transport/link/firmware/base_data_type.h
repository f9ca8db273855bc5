#pragma once
// A record of the firmware list file: a name, its next sibling and its
// children. A record owns its children; siblings appended with
// AppendSibling stay their owner's.
#include <memory>
#include <string>
#include <vector>

class BaseDataType {
public:
    BaseDataType() = default;
    BaseDataType(const BaseDataType&) = delete;
    BaseDataType& operator=(const BaseDataType&) = delete;
    virtual ~BaseDataType() = default;

    virtual bool GetName(std::string& name) const;
    virtual bool SetName(const std::string& name);
    // The first child for null, else the given child's next sibling.
    virtual BaseDataType* GetChild(const BaseDataType* previous) const;
    virtual bool AddChild(std::unique_ptr<BaseDataType> child);
    virtual BaseDataType* GetNext() const { return next_; }
    virtual bool SetNext(BaseDataType* next);
    virtual bool AppendSibling(BaseDataType* sibling);

    const std::string& Name() const { return name_; }

private:
    std::string name_;
    BaseDataType* next_ = nullptr;
    std::vector<std::unique_ptr<BaseDataType>> children_;
};

// A firmware image file of a module type; its children are BoardType records.
class FileType : public BaseDataType {};
