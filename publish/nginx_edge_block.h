// The nginx edge cache in front of the origin that serves a published tree, as a CDN's edge
// stands in front of object storage: one origin request per object and freshness period
// however many clients ask, and the cached copy served while the origin fails.
#pragma once

#include <string>

#include "release_description.h"

// The cache, the driver request's split and the server block, for the http block of the edge's
// nginx.conf. Throws PublishRefusal naming `descriptionName` when a setting holds a character
// that would end or change the directive it goes into.
std::string NginxEdgeBlock(const EdgeSettings& edge, const std::string& descriptionName);
