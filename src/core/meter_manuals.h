// The meter model of an installation told by the instruction manual
// installed beside the program (the editions that serve several meter
// models): KM610Manual.pdf gives model 0, KM730Manual.pdf model 1 and
// KM850Manual.pdf model 2. With more than one manual present the user is
// asked which meter is connected, and the manuals of the other models are
// set aside as "..._extra.pdf", so the next start asks nothing.
#pragma once

namespace velmora {

// Sets MeterModel and ManualPath from the manuals present, asking and
// renaming as needed. Every file error is ignored.
void ChooseMeterModelFromManuals();

}  // namespace velmora
