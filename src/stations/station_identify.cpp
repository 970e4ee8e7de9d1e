#include "stations/station_server.h"

namespace velmora {

void StationServer::HandleProxReadingMultiple(int16_t) {}
void StationServer::HandleGeneralRS232ReadingMultiple(int16_t) {}
void StationServer::IdentifyByBadgeNumberMultiple(int16_t) {}

}  // namespace velmora
