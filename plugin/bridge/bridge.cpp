// CVelkeyBridge: construction and the buffer slots the plug-in does not use.

#include "plugin/bridge/bridge.h"

#include <cstdlib>
#include <string>

#include "engine/geometry.h"
#include "framework/system/exceptions.h"

namespace {

// Throws Nw::Exception from "CVelkeyBridge" with the message "<operation> is not supported". Being
// [[noreturn]] lets the slots below that return pixeli* end without a return statement.
[[noreturn]] void unsupported(const char* operation) {
    throw Nw::Exception("CVelkeyBridge", std::string(operation) + " is not supported");
}

} // namespace

// The tables are built before the key set is reset. resetKeySet then gives all three records their
// defaults and points mainKey at this object's own shape lists.
CVelkeyBridge::CVelkeyBridge() {
    // A function-local static is initialised by the first bridge constructed in the process. Later
    // bridges skip gen_axtable, and concurrent first constructions wait for that one
    // initialisation.
    static const int tables = gen_axtable(); // the tables are process-wide and never change
    (void)tables;
    resetKeySet();
}

// Nothing is owned here to release; the shape-list entries belong to the caller.
CVelkeyBridge::~CVelkeyBridge() = default;

// Returns null on failure rather than throwing, and a request of 0 may also give null. Blocks from
// here go back through release, and freeing null does nothing.
void* CVelkeyBridge::allocate(size_t size) {
    return std::malloc(size);
}
void CVelkeyBridge::release(void* block) {
    std::free(block);
}

// Every image slot from here to the end throws through unsupported; none returns a buffer or
// stores one.
pixeli* CVelkeyBridge::getFgdBuf() {
    unsupported("getFgdBuf");
}
pixeli* CVelkeyBridge::getBkgBuf() {
    unsupported("getBkgBuf");
}
pixeli* CVelkeyBridge::getRefBuf() {
    unsupported("getRefBuf");
}
pixeli* CVelkeyBridge::getCompBuf() {
    unsupported("getCompBuf");
}
pixeli* CVelkeyBridge::getMatBuf() {
    unsupported("getMatBuf");
}
void CVelkeyBridge::putFgdBuf(const pixeli*) {
    unsupported("putFgdBuf");
}
void CVelkeyBridge::putBkgBuf(const pixeli*) {
    unsupported("putBkgBuf");
}
void CVelkeyBridge::putRefBuf(const pixeli*) {
    unsupported("putRefBuf");
}
void CVelkeyBridge::putCompBuf(const pixeli*) {
    unsupported("putCompBuf");
}
void CVelkeyBridge::putMatBuf(const pixeli*) {
    unsupported("putMatBuf");
}
void CVelkeyBridge::releaseFgdBuf() {
    unsupported("releaseFgdBuf");
}
void CVelkeyBridge::releaseBkgBuf() {
    unsupported("releaseBkgBuf");
}
void CVelkeyBridge::releaseRefBuf() {
    unsupported("releaseRefBuf");
}
void CVelkeyBridge::releaseCompBuf() {
    unsupported("releaseCompBuf");
}
void CVelkeyBridge::releaseMatBuf() {
    unsupported("releaseMatBuf");
}
pixeli* CVelkeyBridge::getFgdProcBufPtr() {
    unsupported("getFgdProcBufPtr");
}
pixeli* CVelkeyBridge::getBkgProcBufPtr() {
    unsupported("getBkgProcBufPtr");
}
pixeli* CVelkeyBridge::getRefProcBufPtr() {
    unsupported("getRefProcBufPtr");
}
pixeli* CVelkeyBridge::getTmpProcBufPtr() {
    unsupported("getTmpProcBufPtr");
}
pixeli* CVelkeyBridge::getCompProcBufPtr() {
    unsupported("getCompProcBufPtr");
}
pixeli* CVelkeyBridge::getMatProcBufPtr() {
    unsupported("getMatProcBufPtr");
}
void CVelkeyBridge::releaseFgdProcBufPtr() {
    unsupported("releaseFgdProcBufPtr");
}
void CVelkeyBridge::releaseBkgProcBufPtr() {
    unsupported("releaseBkgProcBufPtr");
}
void CVelkeyBridge::releaseRefProcBufPtr() {
    unsupported("releaseRefProcBufPtr");
}
void CVelkeyBridge::releaseTmpProcBufPtr() {
    unsupported("releaseTmpProcBufPtr");
}
void CVelkeyBridge::releaseCompProcBufPtr() {
    unsupported("releaseCompProcBufPtr");
}
void CVelkeyBridge::releaseMatProcBufPtr() {
    unsupported("releaseMatProcBufPtr");
}
