// The folders a service's sandbox or their modes keep from vqreport: a
// board's folder it cannot read, an output's it cannot write. Each is named
// once, with the unit's setting that opens it, so a sysop who gave the
// drop-in too little reads what to add; nothing is refused for it.
#pragma once

#include <string>
#include <vector>

namespace report {

// The folders already named, so a reload tells only what is new.
struct FolderAccessTold {
    std::vector<std::string> folders;
};

// The line for folder when the process cannot read it (write false) or
// write it (write true); empty when it can, or when it is not there (the
// pass or the write says so itself). cause is what access() found;
// mounted whether the folder lies under a mount other than the root's.
std::string FolderAccessLine(const std::string& folder, bool write, int cause, bool mounted,
                             const std::string& user);

// Looks at each folder and tells the line of each one not told yet.
void TellFolderAccess(FolderAccessTold& told, const std::vector<std::string>& readFolders,
                      const std::vector<std::string>& writeFolders);

} // namespace report
