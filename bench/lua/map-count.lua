local m = {}
local size = 0
local i = 0
while i < 3000000 do
    local k = i % 1000
    local c = m[k]
    if c == nil then size = size + 1 end
    m[k] = 1 + (c or 0)
    i = i + 1
end
print(size .. " " .. m[7])
