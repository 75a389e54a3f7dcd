// Drawing onto an SDL_Renderer in content units: textures by path, shapes, clipping.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/geometry.h"

namespace platform {

// Keys for Renderer::cachedTexture, unique for the whole process.
uint64_t newTextureKey();

class Renderer {
  public:
    // Does not own the SDL renderer; owns every texture it makes on it.
    explicit Renderer(SDL_Renderer* sdl);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* sdl() const { return sdl_; }
    void beginFrame(Color clear);
    // Frees cached text textures that were not used for a while.
    void endFrame();

    // A picture by absolute path, loaded once; nullptr (and one diagnostic line) when it cannot be loaded.
    SDL_Texture* texture(const std::string& path);
    bool textureSize(const std::string& path, int& w, int& h);
    // Drops what is cached of a picture, so that the file is read again.
    void forget(const std::string& path);
    // A texture made by the caller and kept until `key` asks for a new `version` or stops being used.
    SDL_Texture* cachedTexture(uint64_t key, uint64_t version, const std::function<SDL_Surface*()>& make);

    void drawImage(const std::string& path, const SDL_Rect* src, const Transform& t, Bounds localDst,
                   Color tint, float alpha, SDL_BlendMode blend = SDL_BLENDMODE_BLEND);
    void drawTexture(SDL_Texture* tex, const SDL_Rect* src, const Transform& t, Bounds localDst, Color tint,
                     float alpha, SDL_BlendMode blend = SDL_BLENDMODE_BLEND);
    void fillQuad(const Transform& t, Bounds box, Color c, float alpha);
    void strokeQuad(const Transform& t, Bounds box, float width, Color c, float alpha);
    void fillCircle(const Transform& t, Point centre, float radius, Color c, float alpha);
    void strokeCircle(const Transform& t, Point centre, float radius, float width, Color c, float alpha);
    void drawLine(const Transform& t, Point a, Point b, float width, Color c, float alpha);

    // Clipping in content units; nested clips intersect.
    void pushClip(Bounds content);
    void popClip();
    bool clipIsEmpty() const { return !clips_.empty() && clips_.back().empty(); }

    // The opaque part of a mask picture drawn w x h centred on (0, 0), in those local units.
    Bounds maskOpaqueBounds(const std::string& path, float w, float h);

    size_t textureMemory() const { return textureBytes_; }

  private:
    void fillPolygon(const std::vector<Point>& pts, Color c, float alpha);
    void applyClip();

    SDL_Renderer* sdl_;
    std::unordered_map<std::string, SDL_Texture*> textures_;
    std::unordered_map<std::string, Bounds> maskBounds_;
    struct Cached {
        SDL_Texture* tex = nullptr;
        uint64_t version = 0;
        uint64_t lastUsedFrame = 0;
        size_t bytes = 0;
    };
    std::unordered_map<uint64_t, Cached> cached_;
    std::vector<Bounds> clips_;
    std::vector<SDL_Vertex> scratch_;
    uint64_t frame_ = 0;
    size_t textureBytes_ = 0;
};

}  // namespace platform
