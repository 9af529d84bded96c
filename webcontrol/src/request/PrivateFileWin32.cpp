/*
 * Writes bytes to a file that only the current user may open, replacing its content or adding to
 * its end. The process token supplies the user's SID, from which an access list with a single
 * entry is built; that list serves both a newly created file and an existing one. The file is
 * opened without truncation, checked through the open handle, narrowed to the owner and only then
 * changed. Each step returns false on failure, and the handles and system memory are released by
 * their owning objects.
 */
#include "request/PrivateFile.h"
#include "request/WideText.h"

#include <memory>
#include <vector>

#include <windows.h>

#include <aclapi.h>

namespace framix::request::os {

namespace {

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, so unique_ptr would
// still call the deleter for it; hence the check.
struct HandleCloser
{
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// GetSecurityInfo allocates the descriptor it returns, and the caller has to release it with
// LocalFree.
struct LocalFreer
{
    void operator()(void* memory) const { LocalFree(memory); }
};

// The SID of the user the process runs as, in a buffer that keeps it alive.
bool currentUserSid(std::vector<unsigned char>& buffer)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return false;
    const Handle token(rawToken);
    DWORD needed = 0;
    // This first call has no buffer and is expected to fail; it only reports the size needed, so
    // its result is ignored and the size is tested instead.
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    buffer.resize(needed);
    return GetTokenInformation(rawToken, TokenUser, buffer.data(), needed, &needed) != 0;
}

// A DACL that grants the owner full access and nobody else anything.
bool ownerOnlyAcl(PSID user, std::vector<unsigned char>& buffer)
{
    // ACCESS_ALLOWED_ACE already contains the first four bytes of the SID, so the sum is slightly
    // generous: 8 + 12 + 28 = 48 bytes for a 28-byte SID, where 44 would do.
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
    buffer.assign(size, 0);
    PACL acl = reinterpret_cast<PACL>(buffer.data());
    return InitializeAcl(acl, size, ACL_REVISION) &&
           AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user);
}

bool ownedBy(HANDLE file, PSID user)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // The owner SID points into this descriptor, so the descriptor must live until EqualSid has
    // run.
    const std::unique_ptr<void, LocalFreer> keep(descriptor);
    return owner != nullptr && EqualSid(owner, user);
}

bool writeAll(HANDLE file, const char* data, std::size_t size)
{
    while (size > 0) {
        // WriteFile takes a 32-bit count, so a larger size goes out in pieces of at most 1 GiB.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        // A successful write of zero bytes counts as failure, since the loop would otherwise never
        // end.
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

// The open asks for READ_CONTROL so that ownedBy() can read the owner, and for WRITE_DAC so that
// the access list can be replaced; GENERIC_WRITE alone covers neither.
bool writePrivateFile(const std::string& nativePath, const char* data, std::size_t size,
                      PrivateWrite mode)
{
    const std::wstring path = widen(nativePath);
    if (path.empty())
        return false;

    std::vector<unsigned char> tokenUser;
    if (!currentUserSid(tokenUser))
        return false;
    // The SID lies inside tokenUser, so that buffer must stay alive and unresized while user is in
    // use.
    PSID user = reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
    std::vector<unsigned char> aclBuffer;
    if (!ownerOnlyAcl(user, aclBuffer))
        return false;
    PACL acl = reinterpret_cast<PACL>(aclBuffer.data());

    // The protected flag keeps entries of the parent folder from being inherited into the list.
    // The descriptor refers to acl without copying it, so aclBuffer must outlive the open.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    // These attributes take effect only when the open creates the file. The final FALSE keeps
    // child processes from inheriting the handle.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};

    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself instead of its
    // target, so it is seen and refused below.
    const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
                                  FILE_SHARE_READ, &attributes, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return false;

    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info))
        return false;
    // A second hard link would let the write reach a file known under another name, and the disk
    // test rules out pipes and devices.
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks != 1 || GetFileType(file.get()) != FILE_TYPE_DISK)
        return false;
    if (!ownedBy(file.get(), user))
        return false;
    // An existing file keeps the permissions it had; narrow them to the owner.
    if (SetSecurityInfo(file.get(), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, acl, nullptr) != ERROR_SUCCESS)
        return false;

    // A zero distance serves both modes: from the beginning it is offset 0, where SetEndOfFile
    // then empties the file, and from the end it is the place to append.
    LARGE_INTEGER origin{};
    if (mode == PrivateWrite::Replace) {
        if (!SetFilePointerEx(file.get(), origin, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
            return false;
    } else if (!SetFilePointerEx(file.get(), origin, nullptr, FILE_END)) {
        return false;
    }
    return writeAll(file.get(), data, size);
}

}  // namespace framix::request::os
