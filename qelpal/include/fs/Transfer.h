#pragma once
// Copying a range of one file to another inside the kernel: the bytes never
// pass through this process's memory, so copying a large file costs it none.
#include <cstdint>

namespace qel::fs {

class File;

// Told how far a transfer has come, after each piece the kernel moved (at
// least one every few MiB); it runs in the copying loop and must be cheap.
class TransferObserver {
public:
    virtual void transferred(uint64_t done, uint64_t total) = 0;

protected:
    ~TransferObserver() = default;
};

// Writes length bytes of from, starting at offset, to to (a pipe or a
// file), waiting while to is full, and tells observer (if any) how far it
// is. Raises qel::OsError when writing fails (EPIPE when the reader of a
// pipe went away), and ENODATA when from ends before the range does.
void transfer(const File& from, uint64_t offset, uint64_t length, const File& to,
              TransferObserver* observer = nullptr);

} // namespace qel::fs
