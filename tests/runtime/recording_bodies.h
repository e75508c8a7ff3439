// Action bodies that note each call with its arguments, for tests of what
// running a record hands on. Actors are stand-in addresses: fakeActor(1)
// has the clone name "hero.1", every other one "other.0".
#pragma once
#include "runtime/events/action_execute.h"
#include "runtime/data/action_record.h"
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Each override hands a short word and chosen arguments to note(), which appends one line of text
// to calls, so a test can compare what was called, in what order and with which values. The int
// results are note()'s constant 1, while a condition's result is verdict, which a test sets
// beforehand. Actor and script pointers are left out of the text, and asking for a clone name adds
// no line.
inline Actor* fakeActor(int n)
{
    // The array is static, so the same number gives the same address on later calls and pointers
    // can be compared. Only 0 to 7 name an element, and no Actor lives there, so the result must
    // never be dereferenced.
    static char actors[8];
    return reinterpret_cast<Actor*>(&actors[n]);
}

struct Recording : ActionBodies {
    std::vector<std::string> calls;
    int32_t verdict = 1;
    std::function<void()> duringBody;

    // Puts one space before each argument, so PlaySound("a.wav", 0, 100, 0.5) becomes "sound a.wav
    // 0 100 0.5". An empty string still gets its space, which leaves two in a row before the next
    // argument. Doubles take the stream's default six significant digits, so 1.0 reads "1", and a
    // bool reads 1 or 0.
    template <class... A> int note(const char* what, const A&... args)
    {
        std::ostringstream out;
        out << what;
        ((out << " " << shown(args)), ...);
        calls.push_back(out.str());
        // Runs after the line is stored, so calls the hook sets off are listed after the one that
        // triggered it.
        if (duringBody) duringBody();
        return 1;
    }
    // Chosen over the template for a vekString, which prints its characters. The std::string
    // copies them before the parameter goes away.
    static std::string shown(vekString s) { return s.GetCharBuf(); }
    template <class T> static T shown(const T& v) { return v; }

    void QueueWaitForFrameAction(Actor*, stAction* r) override { note("queue", r->TargetName()); }
    vekString CloneName(Actor* a) override { return vekString(a == fakeActor(1) ? "hero.1" : "other.0"); }
    void ExecuteScript(Script*, Actor*, Actor*) override { note("script"); }
    int32_t RunCondition(const vekString& name, Actor*, Actor*) override
    {
        note("condition", name);
        // Read after note(), so duringBody can still change the answer of the condition being run.
        return verdict;
    }
    int ChangeAnimation(const vekString& t, const vekString& a, int s) override { return note("anim", t, a, s); }
    int ChangeAnimationDirection(const vekString& t, int s) override { return note("direction", t, s); }
    int ChangePath(const vekString& t, const vekString& p, int a) override { return note("path", t, p, a); }
    int CollisionState(const vekString& t, int s) override { return note("collision", t, s); }
    int ChangeTransparency(const vekString& t, double v) override { return note("transparency", t, v); }
    int ChangeParent(const vekString& t, const vekString& p) override { return note("parent", t, p); }
    int ChangeCursor(const vekString& t, const vekString& i, int a, int d, int x, int y) override
    {
        return note("cursor", t, i, a, d, x, y);
    }
    int CreateTimer(const vekString& t, const vekString& n, uint32_t ms) override { return note("timer", t, n, ms); }
    int DestroyTimer(const vekString& n) override { return note("untimer", n); }
    int DestroyActor(const vekString& n) override { return note("destroy", n); }
    int CreateActor(const vekString& n, const vekString& a, const vekString& p, const vekString& path, int32_t x,
                    int32_t y, bool abs) override
    {
        return note("create", n, a, p, path, x, y, abs);
    }
    int PlaySound(const vekString& f, int l, int p, double v) override { return note("sound", f, l, p, v); }
    int PlayMusic(const vekString& f, int l, int p, double v) override { return note("music", f, l, p, v); }
    int VisibilityState(const vekString& t, int s) override { return note("visibility", t, s); }
    int FollowMouse(const vekString& t, int a) override { return note("follow", t, a); }
    int SetText(const vekString& t, const vekString& x, const vekString& f, int a, int b) override
    {
        return note("text", t, x, f, a, b);
    }
    int ChangeZDepth(const vekString& t, double d) override { return note("depth", t, d); }
    int EventEnable(const vekString& t, uint32_t m) override { return note("enable", t, m); }
    int EventDisable(const vekString& t, uint32_t m) override { return note("disable", t, m); }
    int ToAnteriorPosition(const vekString& t) override { return note("anterior", t); }
    int MoveTo(const vekString& t, double x, double y, double v, const vekString& r, const vekString& o) override
    {
        return note("move", t, x, y, v, r, o);
    }
    int SendActivationEvent(const vekString& t) override { return note("activate", t); }
    int PhysicalResponse(int m, int t, double em, double cm, double ev, double cv) override
    {
        return note("physics", m, t, em, cm, ev, cv);
    }
};
