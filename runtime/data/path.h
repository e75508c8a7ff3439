// Path: an Envelope with two channels, x and y, that an actor follows frame
// by frame, plus the bookkeeping of a path being built point by point
// (from a MoveTo route, or in the authoring environment).
//
// Positions are asked for at a frame limited to 0 ... the last key's frame
// and answered in whole pixels truncated toward zero; a path without keys
// answers 0. A path has no shared state: the path-finding worker builds
// them on its own thread.
#pragma once
#include "runtime/data/envelope.h"
#include <SDL.h>
#include <cstdint>

struct PathPosition {
    double x = 0, y = 0;
};

class Path : public Envelope {
public:
    Path();
    // A path to be built from pointCount points spread over totalFrames
    // frames; the frames are limited to what a key frame can hold.
    Path(const vekString& name, uint16_t pointCount, uint32_t totalFrames);

    // Reads a stored path record. False, with SDL's error text saying why,
    // when the record is short or its keys cannot make a path; the path is
    // then unchanged.
    bool Load(SDL_RWops* stream);

    // Adds the next point, tension as given, continuity and bias 0; ignored
    // once the path has a key for each of its points.
    void AddPoint(int x, int y, double tension);

    int GetX(double frame) const;
    int GetY(double frame) const;
    PathPosition GetPoint(double frame) const;
    // The direction of travel in degrees at the frame; 0 on paths of fewer
    // than three frames.
    double GetAngle(int frame) const;

    // Re-times the keys between the first and the last by the length along
    // the curve, so that an actor moves at a nearly constant speed. Paths
    // whose points all coincide, or that have no room for distinct key
    // frames, keep their keys.
    void SpreadKeysByLength();

    uint16_t GetPointCount() const { return pointCount; }
    uint16_t GetNextKeyFrame() const { return nextKeyFrame; }
    uint32_t GetTotalFrames() const { return totalFrames; }
    int32_t GetOriginX() const { return originX; }
    int32_t GetOriginY() const { return originY; }

private:
    double LimitFrame(double frame) const;

    uint16_t pointCount = 0;
    uint16_t nextKeyFrame = 0;
    uint32_t totalFrames = 0;
    int32_t originX = 0, originY = 0;
};
