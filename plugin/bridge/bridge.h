#pragma once
// The engine bridge: the plug-in's keying state over the Velkey engine.
//
//  plugin/bridge/key_set.h    VelkeyKeySet: the main, edge and body key records, matte settings
//  plugin/bridge/wrapper.h    VelkeyWrapper: stroke collection and the 14 key-editing tools, the
//                             key sliders, 16-bit and float keying, matte softening, switches,
//                             the backdrop, foreground and overlay transforms
//  plugin/bridge/bridge.h     CVelkeyBridge: the wrapper as the plug-in owns it
//
// The plug-in hands images to the engine as call arguments; the buffer slots of a keying pass
// below exist for the interface's sake and throw Nw::Exception ("CVelkeyBridge: <operation> is
// not supported") when called.

#include <cstddef>

#include "plugin/bridge/key_set.h"
#include "plugin/bridge/wrapper.h"

class CVelkeyBridge : public VelkeyWrapper {
  public:
    // Builds the engine's axis and face tables (once per process) and resets the key set.
    CVelkeyBridge();
    ~CVelkeyBridge() override;

    virtual void* allocate(size_t size);                   // from the C library allocator
    virtual void release(void* block);                     // a block from allocate
    virtual void* lockBlock(void* block) { return block; } // blocks never move
    virtual void unlockBlock(void*) {}
    virtual int lastError() const { return 0; }
    virtual int interfaceRevision() const { return 1; }
    virtual int bytesPerChannel() const { return 2; }

    // Image roles of a keying pass: foreground, background, reference, composite, matte.
    virtual pixeli* getFgdBuf();
    virtual pixeli* getBkgBuf();
    virtual pixeli* getRefBuf();
    virtual pixeli* getCompBuf();
    virtual pixeli* getMatBuf();
    virtual void putFgdBuf(const pixeli* pixels);
    virtual void putBkgBuf(const pixeli* pixels);
    virtual void putRefBuf(const pixeli* pixels);
    virtual void putCompBuf(const pixeli* pixels);
    virtual void putMatBuf(const pixeli* pixels);
    virtual void releaseFgdBuf();
    virtual void releaseBkgBuf();
    virtual void releaseRefBuf();
    virtual void releaseCompBuf();
    virtual void releaseMatBuf();
    // Working buffers of a pass (the same roles plus scratch).
    virtual pixeli* getFgdProcBufPtr();
    virtual pixeli* getBkgProcBufPtr();
    virtual pixeli* getRefProcBufPtr();
    virtual pixeli* getTmpProcBufPtr();
    virtual pixeli* getCompProcBufPtr();
    virtual pixeli* getMatProcBufPtr();
    virtual void releaseFgdProcBufPtr();
    virtual void releaseBkgProcBufPtr();
    virtual void releaseRefProcBufPtr();
    virtual void releaseTmpProcBufPtr();
    virtual void releaseCompProcBufPtr();
    virtual void releaseMatProcBufPtr();
};
