#pragma once
// The configured test as text: the one place that saves the root and
// restores it, under the database key, for the test configuration's byte
// array and for files. A restore is all or nothing: a text that is not one
// whole document, carries another version or breaks the tree's rules is
// refused before anything changes, and a failure while the records are
// read clears the tree again and puts back every record it touched.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TmTest;

class TmSavedTest {
public:
    static constexpr std::size_t kMaxBytes = 5'000'000;
    // The deepest element a saved test may hold, below the document. A
    // tree goes from the root and the test through an interface, a line,
    // the high- and low-order paths and the PDH levels down to a payload:
    // a dozen nodes, each with records nested three or four levels in its
    // element. 64 holds that with room, while the text is checked without
    // recursion and the checks and the restore after it recurse once per
    // level: a hostile text of 10,000 levels would end the stack.
    static constexpr std::size_t kMaxDepth = 64;
    // The most elements a saved test may hold. The demonstration's full tree,
    // every interface with its layers, saves 9,261 elements in 204 kB; 2^17 is
    // 14 times that, so no tree the instrument builds comes near it, while
    // the parsed tree of a text within it stays at some tens of MB (an empty
    // element costs about 130 bytes of it): a text of more is refused before
    // any of it is parsed.
    static constexpr std::size_t kMaxElements = 131'072;

    explicit TmSavedTest(TmTest& test) : test_(test) {}

    std::string Save();
    void Restore(std::string_view text);
    // Through the machine root; ExceptionRuntimeError when the file cannot be
    // written or read (or is larger than kMaxBytes).
    void SaveFile(const std::string& path);
    void RestoreFile(const std::string& path);

    // ExceptionUnexpectedFailure when the text may not be restored.
    static void Check(std::string_view text);
    // ExceptionUnexpectedFailure when the text nests deeper than kMaxDepth
    // or holds more than kMaxElements, for a reader that restores the tree
    // from a stream of its own. Nothing is parsed.
    static void CheckDepth(std::string_view text);

private:
    // The saved text, in `buffer`.
    std::string_view SaveInto(std::unique_ptr<char[]>& buffer);

    TmTest& test_;
};
