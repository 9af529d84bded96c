// The Windows side of the private debug files, run as a plain Windows program (under wine64 in
// the suite): what is written, what the file's ACL grants, and which names are refused.
// Prints one line per check and ends with status 1 when any check failed.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include "request/PrivateFile.h"

using framix::request::os::PrivateWrite;
using framix::request::os::writePrivateFile;

namespace {

// The first conversion call only counts the wide characters and the second fills them in. Explicit
// lengths keep a terminating zero out of the result. With flags 0, malformed bytes are replaced
// rather than refused, and an empty string gives an empty result.
std::wstring widen(const std::string& utf8)
{
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

// The marker for a file that cannot be opened differs from the empty string of an empty file, so a
// comparison with expected text fails in both cases but the message tells them apart.
std::string readAll(const std::string& path)
{
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count has to be tested as
    // well as the result.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

bool write(const std::string& path, const std::string& text, PrivateWrite mode)
{
    return writePrivateFile(path, text.data(), text.size(), mode);
}

// Makes a file without the code under test and with default security, for checks that need
// something already standing at a name. CREATE_ALWAYS empties an existing file, and a short write
// counts as failure.
bool plainFile(const std::string& path, const std::string& text)
{
    const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
    CloseHandle(file);
    return ok && written == text.size();
}

// Returns the whole TOKEN_USER buffer, not just the SID, because the Sid pointer in it points into
// that same buffer. The caller must keep the vector alive, and not copy it elsewhere, while using
// the SID. Empty means failure.
std::vector<unsigned char> userSid()
{
    HANDLE token = nullptr;
    std::vector<unsigned char> buffer;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return buffer;
    DWORD needed = 0;
    // This call is expected to fail for lack of a buffer; it is made for the size it stores in
    // needed. If that stays 0, the size query itself went wrong.
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    buffer.resize(needed);
    if (needed == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed))
        buffer.clear();
    CloseHandle(token);
    return buffer;
}

std::string sidText(PSID sid)
{
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text))
        return "?";
    // The system allocated the text, so it is copied before LocalFree gives it back.
    const std::string result = text;
    LocalFree(text);
    return result;
}

// "type SID mask" of each entry, for a failure message.
std::string describe(PACL dacl)
{
    std::string text;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        // Allow and deny entries share one layout of header, mask and SID, so this cast reads
        // either. An allow entry giving Everyone full file access prints as [0 S-1-1-0 001f01ff].
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        char mask[16];
        std::snprintf(mask, sizeof mask, "%08lx", static_cast<unsigned long>(allowed->Mask));
        text += "[" + std::to_string(allowed->Header.AceType) + " " +
                sidText(const_cast<DWORD*>(&allowed->SidStart)) + " " + mask + "]";
    }
    return text;
}

// Empty when the file's owner is this user and its protected DACL holds one entry, full access
// for that user; else what differs.
std::string ownerOnlyProblem(const std::string& path)
{
    // Kept in a local up to the end of the function because user points into it.
    const std::vector<unsigned char> token = userSid();
    if (token.empty())
        return "no user SID";
    PSID user = reinterpret_cast<const TOKEN_USER*>(token.data())->User.Sid;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = widen(path);
    // owner and dacl point into descriptor, so they are not freed on their own and are valid only
    // until descriptor is.
    if (GetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return "GetNamedSecurityInfoW failed";
    std::string problem;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    void* ace = nullptr;
    // The order matters: the entry count needs a DACL, and GetAce sets the ace that the next two
    // tests read. The first difference found is the one reported. A missing DACL lets everyone in,
    // while one with no entries lets nobody in, and the latter is reported by the count test.
    if (owner == nullptr || !EqualSid(owner, user))
        problem = "owner is not this user";
    else if (dacl == nullptr)
        problem = "no DACL: everyone has access";
    else if (dacl->AceCount != 1)
        problem = "DACL holds " + describe(dacl);
    else if (!GetAce(dacl, 0, &ace) ||
             static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
        problem = "the entry does not allow";
    else if (!EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, user))
        problem = "the entry is for another SID";
    else if (static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask != FILE_ALL_ACCESS)
        problem = "the entry's access mask is not full access";
    else if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
             (control & SE_DACL_PROTECTED) == 0)
        problem = "the DACL inherits from the folder";
    LocalFree(descriptor);
    return problem;
}

// Gives Everyone full access to an existing file, as a file left by someone else might.
bool openToEveryone(const std::string& path)
{
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    // One subauthority under the world authority makes the SID S-1-1-0, which is Everyone.
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return false;
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    // With TRUSTEE_IS_SID the name field carries the SID pointer itself, hence the cast.
    access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    std::wstring wide = widen(path);
    // No old ACL is passed in, so the new one is built from this entry alone. If building it
    // fails, the file is not touched and acl is still null, which LocalFree accepts.
    const bool ok = SetEntriesInAclW(1, &access, nullptr, &acl) == ERROR_SUCCESS &&
                    SetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
    LocalFree(acl);
    FreeSid(everyone);
    return ok;
}

// Whether the file's DACL is the one openToEveryone gave it: one entry, for Everyone. A system
// that keeps no ACLs on files (wine) shows one made up from the file's mode instead.
bool openToEveryoneAsSet(const std::string& path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = widen(path);
    if (GetNamedSecurityInfoW(&wide[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    void* ace = nullptr;
    // Each step needs the one before it, and the SID is allocated only once there is a single
    // entry to compare. That is why everyone can still be null below. The access mask is not
    // compared.
    const bool asSet =
        dacl != nullptr && dacl->AceCount == 1 && GetAce(dacl, 0, &ace) &&
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) &&
        EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, everyone);
    if (everyone != nullptr)
        FreeSid(everyone);
    // dacl and ace point into descriptor, so it is freed only after the comparison.
    LocalFree(descriptor);
    return asSet;
}

bool isReparsePoint(const std::string& path)
{
    // The attributes are those of the link itself, not of its target. INVALID_FILE_ATTRIBUTES has
    // every bit set, so without the first test a missing file would pass for a reparse point.
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction at `path` (an empty folder made here) to the folder `target`.
bool plantJunction(const std::string& path, const std::string& target)
{
    // Fails when something already has this name, so the reparse data goes onto a folder that is
    // new and empty.
    if (!CreateDirectoryW(widen(path).c_str(), nullptr))
        return false;
    // Opening a folder takes FILE_FLAG_BACKUP_SEMANTICS, and FILE_FLAG_OPEN_REPARSE_POINT keeps
    // the handle on the folder itself instead of following a link.
    const HANDLE folder =
        CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    // "\\??\\" is spelled in two parts so that it is never read as a trigraph.
    const std::wstring substitute =
        L"\\?"
        L"?\\" +
        widen(target);
    // The lengths and offsets in the reparse data count bytes, not characters. A substitute of 10
    // characters has nameBytes 20 and a buffer of 8 + 8 + 20 + 4 = 40 bytes.
    const std::size_t nameBytes = substitute.size() * sizeof(wchar_t);
    // Tag, data length, reserved; then substitute and print name offsets and lengths; then the
    // substitute name and an empty print name, each with its terminating zero.
    std::vector<unsigned char> data(8 + 8 + nameBytes + 2 * sizeof(wchar_t), 0);
    // Writes the low byte first, as the structure expects, so 0x1234 is stored as 34 12. Only 16
    // bits fit.
    auto put16 = [&](std::size_t at, std::size_t value) {
        data[at] = static_cast<unsigned char>(value & 0xff);
        data[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, sizeof tag);
    // The data length leaves out the 8 header bytes: 32 for the 40-byte example.
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, nameBytes);
    // Name offsets count from the start of the name area at byte 16. In the example the empty
    // print name is at 22, just past the 20 name bytes and their terminator.
    put16(12, nameBytes + sizeof(wchar_t));
    put16(14, 0);
    // Both terminating zeros are already there, as the vector was filled with zeros.
    std::memcpy(data.data() + 16, substitute.c_str(), nameBytes);
    DWORD returned = 0;
    const bool ok =
        DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                        static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr) != 0;
    CloseHandle(folder);
    // The folder is looked at again, so success means that it now shows as a reparse point and not
    // merely that the call reported success.
    return ok && isReparsePoint(path);
}

// A check that this system cannot pose says so with this prefix and why; wine, for one, plants
// neither junctions nor symbolic links and keeps no ACLs on its files.
const std::string kSkipped = "skipped: ";

// main recognises the prefix at the start of a result, prints the reason without it and does not
// count the check as failed.
std::string skipped(const char* why)
{
    return kSkipped + why;
}

// Removes the test folder and what the checks left in it, one level deep.
void removeFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // A junction carries the directory attribute and is removed as a folder, a file
            // symbolic link as a file; in both cases the link goes and its target stays. A
            // subfolder that is not empty would remain, and the test folder with it.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        // The search holds a handle on the folder, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// The checks are run in list order and share one folder, so a check can build on the files an
// earlier one left.
struct Check
{
    const char* name;
    std::function<std::string()> run;  // empty when it held, else what went wrong
};

// Turns a condition into the result a check returns, where the empty string stands for success.
std::string expect(bool held, const std::string& otherwise)
{
    return held ? std::string() : otherwise;
}

}  // namespace

int main()
{
    wchar_t temp[MAX_PATH + 1] = {};
    // The returned path ends in a backslash, so the folder name is appended directly. The process
    // id keeps runs at the same time in separate folders.
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folderName =
        std::wstring(temp) + L"private-file-test-" + std::to_wstring(GetCurrentProcessId());
    // Also fails when the folder exists already, so the checks start with an empty one.
    if (!CreateDirectoryW(folderName.c_str(), nullptr)) {
        std::printf("FAIL cannot make a test folder\n");
        return 1;
    }
    // Length -1 makes the conversion count the terminating zero, which resize takes off again
    // below. A 30-byte path asks for 31 bytes and ends with 30.
    std::string dir(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, folderName.c_str(), -1,
                                                                 nullptr, 0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, folderName.c_str(), -1, &dir[0], static_cast<int>(dir.size()),
                        nullptr, nullptr);
    dir.resize(dir.size() - 1);
    const std::string file = dir + "\\fmxresult.xml";
    // 3145745 bytes: many times the 4096-byte buffer of readAll and not a multiple of it, so the
    // last block is a partial one.
    const std::string big(3 * 1024 * 1024 + 17, 'b');

    // The first four checks work on the same file: "first" is appended to, then replaced by one
    // byte, then by the large text. The lambdas refer to locals of main, which outlive them
    // because they run below.
    const std::vector<Check> checks = {
        {"a new file is written",
         [&] {
             return expect(write(file, "first", PrivateWrite::Replace) && readAll(file) == "first",
                           "holds [" + readAll(file) + "]");
         }},
        {"appending keeps what was there",
         [&] {
             return expect(
                 write(file, "+second", PrivateWrite::Append) && readAll(file) == "first+second",
                 "holds [" + readAll(file) + "]");
         }},
        {"replacing with less leaves nothing of the old text",
         [&] {
             // The file held the 12 bytes of "first+second", so a write that did not shorten it
             // would leave 11 of them behind.
             return expect(write(file, "3", PrivateWrite::Replace) && readAll(file) == "3",
                           "holds [" + readAll(file) + "]");
         }},
        {"a large write arrives whole",
         [&] {
             // Reports the size instead of the text, which would be megabytes long.
             return expect(write(file, big, PrivateWrite::Replace) && readAll(file) == big,
                           "size " + std::to_string(readAll(file).size()));
         }},
        {"a file open to everyone is narrowed to its owner, a new one made for its owner only",
         [&] {
             const std::string open = dir + "\\open.xml";
             if (!plainFile(open, "old") || !openToEveryone(open))
                 return std::string("could not prepare the open file");
             // Without ACLs that stick, the comparison with a single owner entry would say nothing
             // about the write, so the check is skipped.
             if (!openToEveryoneAsSet(open))
                 return skipped("this system keeps no ACLs on files");
             // This file was created by the write in the first check, so its ACL shows what a new
             // file gets.
             const std::string fresh = ownerOnlyProblem(file);
             if (!fresh.empty())
                 return "the new file: " + fresh;
             // Append, so that the old text shows the existing file was kept and narrowed rather
             // than made anew: the result must be "oldnew".
             if (!write(open, "new", PrivateWrite::Append))
                 return std::string("the write was refused");
             const std::string problem = ownerOnlyProblem(open);
             return problem.empty() ? expect(readAll(open) == "oldnew", "holds " + readAll(open))
                                    : problem;
         }},
        {"a UTF-8 name is the file's wide name",
         [&] {
             // The escapes are the UTF-8 bytes of ï and é. Finding the file under the converted
             // name shows that the bytes were read as UTF-8 and not in the system's code page.
             const std::string name = dir + "\\pr\xc3\xafv\xc3\xa9.xml";
             return expect(write(name, "u", PrivateWrite::Replace) &&
                               GetFileAttributesW(widen(name).c_str()) != INVALID_FILE_ATTRIBUTES,
                           "no file under the wide name");
         }},
        {"a hard link to another file is refused, its target untouched",
         [&] {
             // Both names lead to the same data, so a write through the link would show in the
             // target, which is why the target is read back.
             const std::string target = dir + "\\hard-target.txt";
             const std::string link = dir + "\\hard.xml";
             if (!plainFile(target, "keep") ||
                 !CreateHardLinkW(widen(link).c_str(), widen(target).c_str(), nullptr))
                 return std::string("could not plant the hard link");
             return expect(!write(link, "x", PrivateWrite::Replace) && readAll(target) == "keep",
                           "written through: target holds " + readAll(target));
         }},
        {"a folder at the name is refused",
         [&] {
             const std::string folder = dir + "\\folder.xml";
             CreateDirectoryW(widen(folder).c_str(), nullptr);
             return expect(!write(folder, "x", PrivateWrite::Replace), "accepted");
         }},
        {"a device name is refused",
         [] { return expect(!write("\\\\.\\NUL", "x", PrivateWrite::Replace), "accepted"); }},
        {"an empty or malformed name is refused",
         [&] {
             // The byte 0xff occurs nowhere in UTF-8, so this name has no proper wide form.
             return expect(!write("", "x", PrivateWrite::Replace) &&
                               !write(dir + "\\bad\xff.xml", "x", PrivateWrite::Replace),
                           "accepted");
         }},
        {"a symbolic link is refused, its target untouched",
         [&] {
             const std::string target = dir + "\\sym-target.txt";
             const std::string link = dir + "\\sym.xml";
             if (!plainFile(target, "keep"))
                 return std::string("could not make the target");
             // The result is ignored because the test below looks at what is really there. The
             // flag lets an ordinary user create the link where the system permits it.
             CreateSymbolicLinkW(widen(link).c_str(), widen(target).c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
             if (!isReparsePoint(link))
                 return skipped("this system plants no symbolic link");
             return expect(!write(link, "x", PrivateWrite::Replace) && readAll(target) == "keep",
                           "written through: target holds " + readAll(target));
         }},
        {"a junction at the name is refused",
         [&] {
             const std::string target = dir + "\\junction-target";
             const std::string junction = dir + "\\junction";
             if (!CreateDirectoryW(widen(target).c_str(), nullptr))
                 return std::string("could not make the target folder");
             if (!plantJunction(junction, target))
                 return skipped("this system plants no junction");
             return expect(
                 !write(junction, "x", PrivateWrite::Replace) &&
                     GetFileAttributesW(widen(target + "\\x").c_str()) == INVALID_FILE_ATTRIBUTES,
                 "accepted");
         }},
    };

    int failures = 0;
    for (const Check& check : checks) {
        const std::string problem = check.run();
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test. It comes before the failure branch because a skipped check also
        // returns text.
        if (problem.rfind(kSkipped, 0) == 0) {
            std::printf("skip %s: %s\n", check.name, problem.c_str() + kSkipped.size());
        } else if (problem.empty()) {
            std::printf("ok   %s\n", check.name);
        } else {
            std::printf("FAIL %s: %s\n", check.name, problem.c_str());
            ++failures;
        }
    }
    // Left to the end because several checks need files made by earlier ones.
    removeFolder(folderName);
    return failures == 0 ? 0 : 1;
}
