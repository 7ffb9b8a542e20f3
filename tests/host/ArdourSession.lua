-- Drives Ardour's headless Lua host (ardour7-lua) for the LV2 host tests.
--
--   ardour7-lua ArdourSession.lua make FOLDER URI id=value...
--     A session in FOLDER: a track "source" makes one second of noise, which
--     is bounced and placed on a track "effect" holding the LV2 plug-in with
--     the given parameter values; that track is bounced once up to the plug-in
--     ("seen", what the plug-in is given) and once through it ("output").
--   ardour7-lua ArdourSession.lua reopen FOLDER
--     Opens that session again, bounces the effect track once more
--     ("reopened") and saves the session.
--
-- Each bounce prints "file NAME LEFT RIGHT" with its two mono files; "latency
-- N" gives the plug-in's latency as Ardour sees it, "cycle N" the engine's
-- cycle in samples, and "done" the end of the work.
--
-- The plug-in hears nothing but its bounces and the silent cycles Ardour runs
-- to read its latency: the engine is stopped before the plug-in is made, and
-- the effect track is saved inactive, so that the engine, which runs while a
-- session loads, leaves it alone.

local command, folder = arg[1], arg[2]
local sessionName = "lv2host"
-- The noise starts after a lead of silence: Ardour fades the start of a bounce
-- in, and so it fades silence, the same in every bounce.
local lead = 8192
local length = 48000

local function fail(message)
	print("error " .. message)
	os.exit(1)
end

local function first(list)
	for item in list:iter() do
		return item
	end
end

local function bounce(track, name, plugin, throughPlugin, from, to)
	local region = track:bounce_range(from or 0, to or (lead + length), ARDOUR.InterThreadInfo(), plugin, throughPlugin, name, false)
	if region:isnil() then
		fail("bounce " .. name)
	end
	print(string.format("file %s %s %s", name, region:source(0):to_filesource():path(), region:source(1):to_filesource():path()))
	return region
end

local function effectPlugin(track)
	local plugin = track:nth_plugin(0)
	if plugin:isnil() then
		fail("no plug-in on the effect track")
	end
	return plugin
end

AudioEngine:set_backend("None (Dummy)", "", "")

if command == "make" then
	local uri = arg[3]
	if not create_session(folder, sessionName, 48000) then
		fail("create session")
	end
	local function newTrack(name)
		return first(Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true))
	end
	local source, effect = newTrack("source"), newTrack("effect")

	local noise = ARDOUR.LuaAPI.new_luaproc(Session, "ACE Noise")
	if noise:isnil() then
		fail("no ACE Noise")
	end
	source:add_processor_by_index(noise, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param(noise, 0, -6.0)
	local input = bounce(source, "input", noise, true, 0, length):to_audioregion()
	input:set_fade_in_active(false)
	input:set_fade_out_active(false)
	effect:playlist():add_region(input, Temporal.timepos_t(lead), 1, false)

	print("cycle " .. Session:get_block_size())
	AudioEngine:stop(false)
	local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
	if plugin:isnil() then
		fail("no LV2 plug-in " .. uri)
	end
	effect:add_processor_by_index(plugin, 0, nil, true)
	print("latency " .. plugin:to_insert():signal_latency())

	-- The parameters are LV2 properties: Ardour names their controls
	-- "property-<URI>:<id>".
	local automatable = plugin:to_automatable()
	for i = 4, #arg do
		local id, value = arg[i]:match("^([^=]+)=(.+)$")
		local found = false
		for parameter in automatable:all_automatable_params():iter() do
			local control = automatable:automation_control(parameter, false)
			if control:name() == "property-" .. uri .. ":" .. id then
				control:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
				found = true
			end
		end
		if not found then
			fail("no parameter " .. id)
		end
	end

	bounce(effect, "seen", plugin, false)
	bounce(effect, "output", plugin, true)
	effect:set_active(false, nil)
	Session:save_state("", false, false, false, false, false)
	close_session()
elseif command == "reopen" then
	if not load_session(folder, sessionName) then
		fail("load session")
	end
	print("cycle " .. Session:get_block_size())
	AudioEngine:stop(false)
	local effect = Session:route_by_name("effect"):to_track()
	effect:set_active(true, nil)
	bounce(effect, "reopened", effectPlugin(effect), true)
	Session:save_state("", false, false, false, false, false)
	close_session()
else
	fail("usage: make FOLDER URI id=value... | reopen FOLDER")
end
print("done")
