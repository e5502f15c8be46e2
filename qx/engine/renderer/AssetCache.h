#pragma once
// The per-type cache of engine resources by AssetID: a map from identifier
// to a weak pointer, so a resource lives while its users hold it and the
// next request after that loads it again.
//
// T provides:
//   static constexpr FileType ASSET_FILE_TYPE;   the resource file type
//   static constexpr bool ASSET_SKIPS_HEADER;    a 136-byte header precedes the record
//   static T* create(const AssetID&, s32 createArg);
//     or, for a type whose record picks the class,
//   static T* create(const fs::FilePtr&, const AssetID&, s32 createArg);
//   bool load(const fs::FilePtr&);
//   const AssetID& getId() const;
#include "qx/code/Types.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/FileFunctions.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx::engine {

constexpr s32 RESOURCE_HEADER_SIZE = 136;
// How many loads of one type may be under way inside each other (a resource
// naming others loads them while it loads itself).
constexpr size_t MAX_NESTED_LOADS = 256;

template <typename T>
class AssetCache {
public:
    using Ptr = std::shared_ptr<T>;

    static Ptr get(const std::string& name, const std::string& namespaceName, bool useDefault, s32 createArg) {
        return get(AssetID(name, namespaceName), useDefault, createArg);
    }

    static Ptr get(const AssetID& id, bool useDefault, s32 createArg) {
        Ptr found = find(id);
        return found ? found : load(id, useDefault, createArg);
    }

    static Ptr find(const AssetID& id) {
        if (Holder::gone) return nullptr;
        auto& map = holder().map;
        auto it = map.find(id);
        return it == map.end() ? nullptr : it->second.lock();
    }

    // Opens the resource through the resolver; a missing file gives the
    // "default" resource when asked, a file that fails to load gives empty.
    // A resource asked for while it is still loading (it names itself or
    // one of the resources that name it) gives empty, as does a chain of
    // resources nested deeper than MAX_NESTED_LOADS.
    static Ptr load(const AssetID& id, bool useDefault, s32 createArg) {
        if (Holder::gone) return nullptr;
        auto& loading = holder().loading;
        if (loading.size() >= MAX_NESTED_LOADS || std::find(loading.begin(), loading.end(), id) != loading.end())
            return nullptr;
        FileUtils* resolver = FileUtils::getInstance();
        fs::FilePtr file = resolver ? resolver->getFile(id, T::ASSET_FILE_TYPE) : nullptr;
        if (!file) return useDefault ? getDefault() : nullptr;
        if (T::ASSET_SKIPS_HEADER) {
            u8 header[RESOURCE_HEADER_SIZE];
            if (fs::read(file, header, RESOURCE_HEADER_SIZE) != RESOURCE_HEADER_SIZE) return nullptr;
        }
        T* object = nullptr;
        if constexpr (requires { T::create(file, id, createArg); }) object = T::create(file, id, createArg);
        else object = T::create(id, createArg);
        if (!object) return nullptr;
        loading.push_back(id);
        const bool loaded = object->load(file);
        if (!Holder::gone) holder().loading.pop_back();
        if (!loaded) {
            delete object;
            return nullptr;
        }
        Ptr result(object, &AssetCache::destroyObject);
        if (!Holder::gone) holder().map[id] = result;
        return result;
    }

    static Ptr getDefault() { return get("default", "default", false, 0); }

    // The deleter of every pointer the cache hands out.
    static void destroyObject(T* object) {
        if (!object) return;
        if (!Holder::gone) {
            auto& map = holder().map;
            auto it = map.find(object->getId());
            if (it != map.end() && it->second.expired()) map.erase(it);
        }
        delete object;
    }

    // Live entries (tests).
    static size_t size() {
        if (Holder::gone) return 0;
        size_t n = 0;
        for (const auto& [id, weak] : holder().map) n += weak.expired() ? 0 : 1;
        return n;
    }

private:
    struct Holder {
        std::map<AssetID, std::weak_ptr<T>> map;
        std::vector<AssetID> loading;  // the loads under way, outermost first
        static inline bool gone = false;
        ~Holder() { gone = true; }
    };
    static Holder& holder() {
        static Holder h;
        return h;
    }
};

} // namespace qx::engine
