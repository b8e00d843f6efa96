// Where a face keeps the state slots: the desktop player a folder of files, the page the
// browser's storage. The play saves, loads and undoes through it, and says what happened; the
// store only reads, writes and removes a slot's bytes.
#pragma once

#include <string>
#include <string_view>

namespace session {

class SlotStore {
  public:
    enum class Read { Found, Empty, Failed };

    virtual ~SlotStore() = default;
    // The slot's name in the words of a refused load ("slot-1.state"); an error of the store's
    // that begins with it and ": " is said without it.
    virtual std::string name(int slot) const = 0;
    // The state saved in `slot`: Found (its bytes), Empty (nothing saved there), or Failed (the
    // error says why).
    virtual Read read(int slot, std::string &bytes, std::string &error) = 0;
    // A state's bytes into `slot`, whole or not at all: false, and the slot is as it was.
    virtual bool write(int slot, std::string_view bytes, std::string &error) = 0;
    virtual bool remove(int slot, std::string &error) = 0;

    // What `slot` holds as the store keeps it, and putting that back, for the undo of a save: a
    // store that keeps other than the state's bytes (the page keeps text) puts back exactly what
    // was there, even what is no state at all.
    virtual Read keep(int slot, std::string &kept, std::string &error) {
        return read(slot, kept, error);
    }
    virtual bool putBack(int slot, const std::string &kept, std::string &error) {
        return write(slot, kept, error);
    }
};

} // namespace session
