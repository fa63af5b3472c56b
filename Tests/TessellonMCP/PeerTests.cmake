# SPDX-License-Identifier: MIT
# The tool server driven by the protocol SDK's client and inspector. They run from the Agents
# suite's peers folder, installed under the same lock, so one node_modules serves every suite.
set(peers "${PROJECT_BINARY_DIR}/Tests/Agents/Peers")
configure_file("${PROJECT_SOURCE_DIR}/Tests/Peers/mcp-client.mjs" "${peers}/mcp-client.mjs" COPYONLY)

add_executable(TessellonPeerActivity PeerActivity.cpp)
target_link_libraries(TessellonPeerActivity PRIVATE tessellon_options TessellonCore IslandSpec)
target_include_directories(TessellonPeerActivity PRIVATE "${PROJECT_SOURCE_DIR}/Tests")

add_test(NAME TessellonMCPPeers.install
  COMMAND /bin/sh "${PROJECT_SOURCE_DIR}/Tests/Peers/install-peers.sh" "${peers}" "${TESSELLON_NPM}")
set_tests_properties(TessellonMCPPeers.install PROPERTIES FIXTURES_SETUP TessellonMCPPeers SKIP_RETURN_CODE 77)

foreach(mode widgets explore chat)
  add_test(NAME TessellonMCPPeers.${mode}
    COMMAND /bin/sh "${PROJECT_SOURCE_DIR}/Tests/Peers/if-installed.sh" "${peers}"
      "${TESSELLON_NODE}" "${peers}/mcp-client.mjs" --mode ${mode}
      --tessellon "$<TARGET_FILE:tessellon>" --activity "$<TARGET_FILE:TessellonPeerActivity>")
  set_tests_properties(TessellonMCPPeers.${mode} PROPERTIES FIXTURES_REQUIRED TessellonMCPPeers SKIP_RETURN_CODE 77)
endforeach()
