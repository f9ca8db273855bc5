#pragma once
// An element name with attributes in insertion order, and its XPath-like text
// name[@a='1'][@b='2'], rebuilt after every change.
#include <string>
#include <utility>
#include <vector>

class DbStream;

class DbIdentifier {
public:
    class Attribute {
    public:
        Attribute(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
        Attribute(const Attribute&) = default;
        Attribute(Attribute&&) noexcept = default;
        Attribute& operator=(const Attribute&) = default;
        Attribute& operator=(Attribute&&) noexcept = default;
        virtual ~Attribute() = default;
        const std::string& GetName() const { return name_; }
        const std::string& GetValue() const { return value_; }

    private:
        std::string name_;
        std::string value_;
    };

    DbIdentifier() = default;
    explicit DbIdentifier(std::string name);
    DbIdentifier(const DbIdentifier&) = default;
    DbIdentifier& operator=(const DbIdentifier&) = default;
    DbIdentifier(DbIdentifier&&) noexcept = default;
    DbIdentifier& operator=(DbIdentifier&&) noexcept = default;
    virtual ~DbIdentifier() = default;

    // A second attribute of the same name is appended like any other.
    virtual void AddAttribute(const std::string& name, const std::string& value);
    virtual void ClearAttributes();
    virtual void SetName(const std::string& name);
    // The text form: the element begun with the attributes in order.
    virtual void Serialize(DbStream& stream) const;
    // The binary form carries nothing of a plain identifier.
    virtual void SerializeBinary(DbStream& stream) const;
    // The value of the first attribute of that name; empty when none.
    virtual std::string GetAttribute(const std::string& name) const;

    const std::string& GetName() const { return name_; }
    const std::string& GetText() const { return text_; }
    const std::vector<Attribute>& GetAttributes() const { return attributes_; }

private:
    void RebuildText();

    std::string name_;
    std::string text_;
    std::vector<Attribute> attributes_;
};

