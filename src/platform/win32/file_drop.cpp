/*
 * Lets a window take a project file dragged onto it through OLE. The drop target turns the
 * CF_HDROP block of the data object into paths, has the desktop code judge them, and answers the
 * source with the copy effect or none. DragEnter works the path out and DragOver reuses it, so the
 * files are not examined at every mouse move. An accepted drop ends as an event for the main
 * window instead of being opened inside the OLE call. RegisterDragDrop works only on a thread that
 * has called OleInitialize.
 */
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/project_drop.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform::win32 {

namespace {

// A file's first bytes, read only from a file on disk: a pipe would block the window until
// someone writes into it.
std::string firstBytes(const std::wstring& path, std::size_t count) {
    // Sharing for writing as well lets the open succeed while another program still holds the file
    // open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string first(count, '\0');
    DWORD read = 0;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        !ReadFile(file, first.data(), static_cast<DWORD>(count), &read, nullptr)) {
        read = 0;
    }
    CloseHandle(file);
    // Shrinks to what was really read: a 10-byte file asked for 64 gives 10 bytes, and a failed
    // read gives the same empty string as a file that cannot be opened.
    first.resize(read);
    return first;
}

// The file list a drag from Explorer carries: a DROPFILES header, then the names, each ended by
// a null, the list by another.
std::vector<std::wstring> droppedFiles(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data == nullptr || FAILED(data->GetData(&format, &medium))) {
        return {};
    }
    std::vector<std::wstring> files = filesOfDrop(medium.hGlobal);
    // The names are copies by now, so the medium can go back; how it is freed depends on its
    // owner, which ReleaseStgMedium takes into account.
    ReleaseStgMedium(&medium);
    return files;
}

// Deletes itself when the last reference goes, so it must be created with new. path_ holds the
// project between DragEnter and DragLeave or Drop, and an empty path means the drag is refused.
class DropTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        path_ = droppedProjectPath(droppedFiles(data));
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        path_.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        path_ = droppedProjectPath(droppedFiles(data));
        const HRESULT result = answer(effect);
        // answer has already replaced the effect, so a source that offers only a move gets no
        // event even when the file is a project.
        if (!path_.empty() && *effect == DROPEFFECT_COPY) {
            pushEvent(openFileEvent(kMainWindow, toUtf8(path_)));
        }
        path_.clear();
        return result;
    }

private:
    // The file manager's data stays where it is: the drop only ever copies, never moves.
    HRESULT answer(DWORD* effect) const {
        // On entry the value holds the effects the source permits, on return the one chosen: copy
        // with move comes back as copy, move alone as none.
        if (effect == nullptr) {
            return E_INVALIDARG;
        }
        *effect =
            !path_.empty() && (*effect & DROPEFFECT_COPY) != 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }

    // Starts at one for the creator, so the object survives until acceptDroppedProjects gives that
    // reference up.
    ULONG references_ = 1;
    std::wstring path_;
};

}  // namespace

// Reads the block by its own size instead of trusting its contents: a null handle, a short header,
// narrow-character names or an offset outside the block all give an empty list.
std::vector<std::wstring> filesOfDrop(HGLOBAL drop) {
    std::vector<std::wstring> files;
    const SIZE_T size = drop != nullptr ? GlobalSize(drop) : 0;
    const auto* bytes =
        static_cast<const std::uint8_t*>(drop != nullptr ? GlobalLock(drop) : nullptr);
    if (bytes == nullptr) {
        return files;
    }
    DROPFILES header;
    if (size >= sizeof header) {
        std::memcpy(&header, bytes, sizeof header);
    }
    if (size >= sizeof header && header.fWide && header.pFiles >= sizeof header &&
        header.pFiles < size) {
        const auto* names = reinterpret_cast<const wchar_t*>(bytes + header.pFiles);
        const std::size_t count = (size - header.pFiles) / sizeof(wchar_t);
        std::size_t at = 0;
        // For "a\0b\0\0" the first pass takes 0 to 1, the second 2 to 3, and the null at 4 ends
        // the list. Checking against count also ends a list that lacks its last null.
        while (at < count && names[at] != L'\0') {
            std::size_t end = at;
            while (end < count && names[end] != L'\0') {
                ++end;
            }
            files.emplace_back(names + at, end - at);
            at = end + 1;
        }
    }
    GlobalUnlock(drop);
    return files;
}

// Each path travels with a reader, so a file is opened only if isProjectDrop asks for its bytes.
// The readers refer to the strings in files, which must outlive dropped. files.front() needs an
// entry, so an empty list has to be refused by isProjectDrop.
std::wstring droppedProjectPath(const std::vector<std::wstring>& files) {
    std::vector<desktop::DroppedFile> dropped;
    for (const std::wstring& path : files) {
        dropped.push_back(
            {toUtf8(path), [&path](std::size_t count) { return firstBytes(path, count); }});
    }
    return desktop::isProjectDrop(dropped) ? files.front() : std::wstring();
}

// The target lives until RevokeDragDrop, which closeWindow calls for the main window. If
// registering fails, the Release below drops the only reference and the target deletes itself.
void acceptDroppedProjects(HWND window) {
    auto* target = new DropTarget();
    RegisterDragDrop(window, target);
    // The registration holds its own reference.
    target->Release();
}

}  // namespace kelvaro::platform::win32
