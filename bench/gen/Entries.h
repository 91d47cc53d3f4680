// The entries of the benchmark collections, the same for the same seed: the
// text that makeCollection writes as SQLite, for writers of other formats too.
#pragma once

#include <memory>
#include <string>

namespace benchgen {

// One entry, in UTF-8; empty sources stand for NULL.
struct Entry {
    std::string title, question, answer, sources;
};

// Makes the entries of a collection one after the other (see makeCollection
// for what they hold).
class EntryMaker {
public:
    explicit EntryMaker(unsigned seed);
    ~EntryMaker();
    EntryMaker(const EntryMaker&) = delete;
    EntryMaker& operator=(const EntryMaker&) = delete;

    void next(Entry& entry);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The search phrases in the generator's spelling (see phrases()).
struct PhraseSpellings {
    std::string often, rare, never;
};
PhraseSpellings phraseSpellings();

}  // namespace benchgen
