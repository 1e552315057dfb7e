// The notes file on any input: it parses, writes back byte for byte when nothing changes,
// counts no note with a control character and writes none, and after a change reads back with
// that change and every other note as it was.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "index/notes/notes.h"

using tolvane::index::Notes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<tolvane::Said> errors;
    Notes notes = Notes::Parse(input, errors);
    const std::string same = notes.Bytes();
    // Unchanged, the file comes back byte for byte.
    FUZZ_CHECK(same == input, "written back as read");
    std::vector<tolvane::Said> again;
    const Notes reread = Notes::Parse(same, again);
    FUZZ_CHECK(reread.Entries().size() == notes.Entries().size(), "the same notes after writing back");
    FUZZ_CHECK(again.size() == errors.size(), "the same problems after writing back");

    // No note that counts holds a control character (one in a note's text is shown marked):
    // it could not be written again.
    for (const Notes::Entry& e : notes.Entries())
        FUZZ_CHECK(!tolvane::index::ControlCharacterOf(e.name) && !tolvane::index::ControlCharacterOf(e.text),
                   "no control character in a note");

    tolvane::Said error;
    // Nor is one ever written.
    FUZZ_CHECK(!notes.Set("P8", std::string("a\0b", 3), &error) && notes.Bytes() == input, "a NUL refused");
    const std::vector<Notes::Entry> before = notes.Entries();
    if (notes.Set("P7", "\xE8\xBD\xAC\xE7\x94\x9F", &error)) {
        std::vector<tolvane::Said> later;
        const Notes changed = Notes::Parse(notes.Bytes(), later);
        const Notes::Entry* p7 = changed.Find("P7");
        FUZZ_CHECK(p7 && p7->text == "\xE8\xBD\xAC\xE7\x94\x9F", "the note set reads back");
        for (const Notes::Entry& e : before)
            if (e.key != "P7") {
                const Notes::Entry* kept = changed.Find(e.name);
                FUZZ_CHECK(kept && kept->text == e.text, "every other note kept");
            }
    }
    return 0;
}
